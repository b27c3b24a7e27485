#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

// A fresh CALINDO_HOME for every test, with its data/ folder, so nothing a test does touches the user's
// settings or another test's files. The previous value is put back afterwards.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString dataDir() const; // with trailing '/'
    QString file(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// Fixture form for tests that want a home without declaring one.
class TempHomeTest : public ::testing::Test
{
protected:
    TempHome home;
};
