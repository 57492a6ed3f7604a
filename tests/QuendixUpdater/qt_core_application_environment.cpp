// Requests of the HTTPS client wait in a local event loop, which needs an application object;
// gtest_main supplies main(), so a global environment makes one for the whole binary.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

class QtCoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { application = std::make_unique<QCoreApplication>(argc, argv); }
    void TearDown() override { application.reset(); }

private:
    // QCoreApplication keeps references to both for its whole life.
    int argc = 1;
    char name[14] = "updater_tests";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
};

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new QtCoreApplicationEnvironment);

}  // namespace
