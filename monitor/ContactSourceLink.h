#pragma once

class MainForm;

// The contact-source side of the load: the Outlook probe and the contact buttons. Outlook comes with its
// own layer; until then it never answers, so it is not offered.
class ContactSourceLink
{
public:
    virtual ~ContactSourceLink() = default;
    // Obtains Outlook, its MAPI namespace, the contacts folder and its subfolders; true when all worked.
    virtual bool probeOutlook() { return false; }
    // Enables the contact-database and contact-manager buttons for the selected source.
    virtual void cmbDataConnection_Click(MainForm& form) { (void)form; }
};
