#pragma once

// Raises the soft limit of open files to the hard one. Every client of the call server is a file
// descriptor; a desktop's soft limit (often 1024) would otherwise be reached long before the hard one.
// True when the soft limit equals the hard one afterwards.
bool raiseOpenFilesLimit();
