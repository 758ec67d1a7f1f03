// The fixture of the back-end tests: fakes behind the seams, pads made as the window makes them, helpers.
#pragma once

#include "GamepadEvents.h"
#include "GamepadFakes.h"

#include "BuiltinCall.h"

#include <gtest/gtest.h>

#include <initializer_list>

class GamepadBackendTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The window's pads, then the back ends' start (the command line given first, e.g. "-nodirectinput").
    void Start(const char* commandLine = nullptr);
    // A built-in's number result for number arguments.
    static double Call(const char* name, std::initializer_list<double> args);
    static std::string CallText(const char* name, std::initializer_list<double> args);
};
