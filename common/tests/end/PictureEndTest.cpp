#include "testsupport/TestPaths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The program's end while picture readers still run, in a program of its own (picture_end_helper) that ends as the
// program does. Built and run on their own so that the sanitizers' run takes them without the rest of the folder.
namespace {

struct EndCase
{
    const char* name;
    const char* mode;
    int status;
    const char* said;   // the standard output, whole
    const char* errors; // what the error output says, if anything
};

// - held: two reads are held by the system (one opening a file, one in the middle of a picture), and the system lets
//   them go in the middle of the end, once Qt's own objects are gone: each comes back into nothing but a wait of its
//   own, and the program ends as ever.
// - decoding: a reader decodes, in the program's own code, for 2 seconds after the end stopped it: the end waits for
//   it before it tears anything down.
// - decoding for ever: the end waits for it no more than 5 seconds, and then ends the process, saying so, with
//   nothing torn down under the reader (the last exit routine never runs).
const EndCase kEndCases[] = {
    {"ReadsHeldBySystem", "held", 0, "2 reads held at the end\n2 reads let go came back into nothing but their wait\n",
     ""},
    {"Decoding", "decoding", 0, "the reader that decoded had ended by the last exit routine\n", ""},
    {"DecodingForEver", "decoding-for-ever", 1, "",
     "The program ended without waiting any longer for a picture it was still reading: the picture did not stop "
     "being read within 5 seconds. If this happens again, the picture shown last may be damaged: choose another one "
     "in its place.\n"},
};

class PictureReadersAtTheEnd : public testing::TestWithParam<EndCase>
{
};

TEST_P(PictureReadersAtTheEnd, AReaderLeftRunningTouchesNothingTheEndDestroys)
{
    const EndCase& row = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList arguments{QString::fromLatin1(row.mode)};
    if (QByteArray(row.mode) == "held")
        arguments << folder.path();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(testpaths::program("picture_end_helper"), arguments);
    ASSERT_TRUE(program.waitForFinished(60000)) << program.errorString().toStdString();
    const std::string said = program.readAllStandardOutput().toStdString();
    const std::string errors = QString::fromLocal8Bit(program.readAllStandardError()).toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(program.exitCode(), row.status) << errors;
    EXPECT_EQ(said, row.said) << errors;
    EXPECT_NE(errors.find(row.errors), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Rows, PictureReadersAtTheEnd, testing::ValuesIn(kEndCases),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
