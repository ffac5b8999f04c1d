/*
 * Shows operator messages through the context's sink, or traces them when no sink is set. A call
 * made off the UI thread is posted to the UI thread instead of shown at once.
 */
#include "app/operator_messages.h"

#include "app/context.h"
#include "app/ui_thread.h"
#include "base/trace.h"

namespace lv {

namespace {
void ShowNow(MessageSink* sink, const std::string& text, const std::string& caption)
{
    if (sink)
        sink->show(text, caption);
    else
        Trace("message [%s]: %s\n", caption.c_str(), text.c_str());
}
}  // namespace

void SetMessageSink(AppContext& context, MessageSink* sink) { context.messageSink = sink; }

void ShowMessage(const AppContext& context, std::string_view text, std::string_view caption)
{
    // The views are copied into strings because the posted task runs later, when the viewed text
    // may be gone.
    std::string t(text), c(caption);
    MessageSink* const sink = context.messageSink;
    if (OnUiThread())
        ShowNow(sink, t, c);
    else
        PostToUi([sink, t, c] { ShowNow(sink, t, c); });
}

void ShowIfNotConnected(const AppContext& context, ops::OpResult result)
{
    // Both not-connected results show the same text. Every other result shows nothing.
    if (result == ops::OpResult::kNotConnected || result == ops::OpResult::kNoConnection)
        ShowMessage(context, kNotConnectedMessage);
}

}  // namespace lv
