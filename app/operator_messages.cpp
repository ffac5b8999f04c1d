#include "app/operator_messages.h"

#include <atomic>

#include "base/trace.h"
#include "app/ui_thread.h"

namespace lv {

namespace {
std::atomic<MessageSink*> g_sink{nullptr};

void ShowNow(const std::string& text, const std::string& caption)
{
    if (MessageSink* sink = g_sink.load())
        sink->show(text, caption);
    else
        Trace("message [%s]: %s\n", caption.c_str(), text.c_str());
}
}  // namespace

void SetMessageSink(MessageSink* sink) { g_sink.store(sink); }

void ShowMessage(std::string_view text, std::string_view caption)
{
    std::string t(text), c(caption);
    if (OnUiThread())
        ShowNow(t, c);
    else
        PostToUi([t, c] { ShowNow(t, c); });
}

}  // namespace lv

namespace lv {

void ShowIfNotConnected(ops::OpResult result)
{
    if (result == ops::OpResult::kNotConnected || result == ops::OpResult::kNoConnection)
        ShowMessage(kNotConnectedMessage);
}

}  // namespace lv
