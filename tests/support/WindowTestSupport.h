// What every window test starts from: settings file and Wine prefix inside a temporary folder,
// message boxes recorded, a viewer, and a main window that goes before the viewer.
#pragma once

#include "gui/MainForm.h"
#include "gui/Application.h"
#include "core/IniFile.h"
#include "support/TestSupport.h"
#include "gui/ContentScreen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace kavrel;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDefaultIniFileName(folder.Path().string(), "/opt/kavrel/kavrel");
        setenv("WINEPREFIX", (folder.Path() / "no-prefix").c_str(), 1);
        SetMessageSink([this](const std::string& text) { messages.push_back(text); });
        viewer = std::make_unique<TContentForm>();
        ContentForm = viewer.get();
    }
    void TearDown() override {
        form.reset();
        ContentForm = nullptr;
        viewer.reset();
        SetMessageSink(nullptr);
    }

    TemporaryFolder folder;
    std::vector<std::string> messages;
    std::unique_ptr<TContentForm> viewer;
    std::unique_ptr<TForm1> form;
};
