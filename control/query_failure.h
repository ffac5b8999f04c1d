#pragma once
// Why a query of the control connection gave no answer. The query reports it; its caller turns
// it into the operator's message or the tool's error line.

#include "base/result.h"

namespace lv {

enum class QueryFailure {
    kNotConnected,     // the control connection is not open
    kTimeoutNotSet,    // the receive time-out the query needs could not be set
    kSendFailed,       // the request could not be sent
    kNoReply,          // the receive failed, timed out, or the camera closed the connection
    kIncomplete,       // part of a record arrived, then the receive failed
    kNotAPercentage,   // the 0:104 reply's body holds no percentage from 0 to 100
};

// "not connected", "no reply", ... as an error line names it.
const char* QueryFailureText(QueryFailure failure);

template <class T>
using QueryResult = Result<T, QueryFailure>;

// How a plain send went: every send operation reports one of these.
enum class SendStatus { kSent, kNotConnected, kFailed };

}  // namespace lv
