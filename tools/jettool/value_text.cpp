#include "value_text.h"

#include <cmath>

#include "hex.h"
#include "json_writer.h"

namespace jettool {
namespace {

// Values that are not finite have no digits: they are written as the words
// the dump's readers expect (JSON has no such numbers), a NaN without a sign.
const char* non_finite_word(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  return nullptr;
}

}  // namespace

void append_value_text(std::string& out, const jet::Value& v) {
  switch (v.kind) {
    case jet::ValueKind::kNull: break;
    case jet::ValueKind::kBoolean: out.append(v.boolean ? "true" : "false"); break;
    case jet::ValueKind::kInteger: append_json_integer(out, v.integer); break;
    case jet::ValueKind::kCurrency: jet::append_currency(out, v.integer); break;
    case jet::ValueKind::kSingle:
    case jet::ValueKind::kDouble:
      if (const char* word = non_finite_word(v.real)) out.append(word);
      else if (v.kind == jet::ValueKind::kSingle) out.append(jet::format_single(static_cast<float>(v.real)));
      else jet::append_double(out, v.real);
      break;
    case jet::ValueKind::kDateTime: jet::append_date_time(out, v.real); break;
    case jet::ValueKind::kText:
    case jet::ValueKind::kDateTimeExt: out.append(v.bytes); break;
    case jet::ValueKind::kBinary: append_hex(out, v.bytes); break;
    case jet::ValueKind::kGuid: jet::append_guid(out, v.bytes); break;
    case jet::ValueKind::kNumeric: jet::append_numeric(out, v.bytes, v.scale); break;
  }
}

}  // namespace jettool
