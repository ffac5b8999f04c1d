#pragma once
// Results for the operator: modal message boxes with fixed texts. The GUI installs a sink in the
// window's context that shows QMessageBox; tests install a recorder. Messages raised on a worker
// thread are posted to the UI thread.

#include <string>
#include <string_view>

#include "ops/camera_operations.h"

namespace lv {

struct AppContext;

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Runs on the UI thread; returns when the operator has closed the box.
    virtual void show(const std::string& text, const std::string& caption) = 0;
};

// Installed before any thread that could raise a message starts; null: messages are traced.
void SetMessageSink(AppContext& context, MessageSink* sink);

// Shows the message. On the UI thread it returns after the box is closed; on any other thread
// it posts the box and returns at once.
void ShowMessage(const AppContext& context, std::string_view text, std::string_view caption = "");

// The text every operation shows when it needs a connected camera.
inline constexpr std::string_view kNotConnectedMessage = "The camera has not been connected!";

// For the operations that tell the operator: the message when the control connection was not
// open (or has gone since the caller looked); nothing otherwise, as a failed send is silent.
// Where a panel says something else, or nothing, without a control connection, it looks for
// one before it calls the operation.
void ShowIfNotConnected(const AppContext& context, ops::OpResult result);

}  // namespace lv
