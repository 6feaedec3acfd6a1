#include "engine/server/desktop_plugin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace formlet {
namespace {

// A user the loader hands on; no face is opened in these cases, so nothing of it is called.
class UnusedUser final : public DesktopUser {
  public:
    bool Click(Control&) override { return false; }
    void WantSynchronize() override {}
    void NoteActivity() override {}
    int LoopDescriptor() const override { return -1; }
    void TurnLoop() override {}
    void FollowLink(const std::string&) override {}
    std::string PageDirectory() const override { return {}; }
};

TEST(DesktopPlugin, TheEntryNameCarriesTheInterfaceVersion) {
    EXPECT_STREQ(kDesktopPluginEntry, "formlet_desktop_plugin_v1");
    EXPECT_STREQ(kDesktopLibraryName, "libformlet-desktop.so.1");
}

TEST(DesktopPlugin, ALibraryWithoutTheEntryOfThisVersionIsRefusedByName) {
    // The test program itself is such a library: it defines no plug-in entry of any version.
    void* program = ::dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(program, nullptr);
    UnusedUser user;
    std::string failure;
    EXPECT_EQ(OpenDesktopPlugin(program, user, failure), nullptr);
    EXPECT_EQ(failure,
              "libformlet-desktop.so.1 lacks formlet_desktop_plugin_v1 (a plug-in of another "
              "version)");
}

}  // namespace
}  // namespace formlet
