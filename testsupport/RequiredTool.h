#pragma once

#include <QString>
#include <gtest/gtest.h>

// A program that a test runs besides the ones built here (gdbus, xdotool, Xvfb, openbox). At a desk without it
// the test is skipped with the reason; under CI (the variable CI set) it fails, since the install step provides
// every such tool and a skip there would let a test pass that never ran.
namespace testtools {

// Empty when `program` is on the PATH; else the reason, naming the Debian package that brings it.
QString missingTool(const QString& program, const QString& package);
// The tests run under CI.
bool underCi();

} // namespace testtools

// Skips the test (at a desk) or fails it (under CI) when `program` is not installed. For a test body or SetUp.
#define CALINDO_REQUIRE_TOOL(program, package)                                                                         \
    do {                                                                                                               \
        const QString calindoMissingTool = testtools::missingTool(program, package);                                   \
        if (!calindoMissingTool.isEmpty()) {                                                                           \
            if (testtools::underCi())                                                                                  \
                FAIL() << calindoMissingTool.toStdString() << " (required under CI)";                                  \
            else                                                                                                       \
                GTEST_SKIP() << calindoMissingTool.toStdString();                                                      \
        }                                                                                                              \
    } while (false)
