// Error numbers the call layer raises itself, beside the engine's own
// (jet/error.h). They follow the numbering of the interfaces the handlers were
// written against, so the numbers are familiar.
#pragma once

namespace engine::err {

inline constexpr int kInvalidArgument = 3001;  // a malformed connection string or argument
inline constexpr int kNoCurrentRecord = 3021;  // Fields or MoveNext at the end of a record set
inline constexpr int kItemNotFound = 3265;     // no field of that name in the record set
inline constexpr int kObjectClosed = 3704;     // an operation on a closed connection or record set
inline constexpr int kUnknownProvider = 3706;  // a provider other than Jet 4.0

}  // namespace engine::err
