// Turning a column's stored bytes into a Value, by column type.
#include <cstring>

#include "jet/ace_values.h"
#include "jet/bytes.h"

#include "jet/error.h"
#include "jet/long_value.h"
#include "jet/names.h"
#include "jet/row.h"
#include "jet/text.h"

namespace jet {
namespace {

template <typename T>
T load(std::span<const uint8_t> bytes) {
  T v;
  std::memcpy(&v, bytes.data(), sizeof v);
  return v;
}

std::string_view view(std::span<const uint8_t> b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

}  // namespace

// Text and memo: Jet 4 stores UCS-2 (maybe compressed), Jet 3 the column's
// or else the database's code page.
void RowCursor::decode_text(const Column& c, std::span<const uint8_t> bytes, std::string& scratch, Value& v) {
  scratch.clear();
  if (cache_.format().jet4()) {
    append_jet4_text(bytes, scratch);
  } else {
    append_code_page_text(bytes, c.code_page ? c.code_page : cache_.header().code_page, scratch);
  }
  v.kind = ValueKind::kText;
  v.bytes = scratch;
}

void RowCursor::decode(const Column& c, uint8_t type, std::span<const uint8_t> bytes, std::string& scratch,
                       Value& v) {
  auto need = [&](size_t n) {
    if (bytes.size() < n) damaged(row_page_.number(), "column " + shown_name(c.name) + " is shorter than its type");
  };
  switch (type) {
    case 0x02: need(1); v.kind = ValueKind::kInteger; v.integer = bytes[0]; return;
    case 0x03: need(2); v.kind = ValueKind::kInteger; v.integer = load<int16_t>(bytes); return;
    case 0x04:
    case 0x12: need(4); v.kind = ValueKind::kInteger; v.integer = load<int32_t>(bytes); return;
    case 0x13: need(8); v.kind = ValueKind::kInteger; v.integer = load<int64_t>(bytes); return;
    case 0x05: need(8); v.kind = ValueKind::kCurrency; v.integer = load<int64_t>(bytes); return;
    case 0x06: need(4); v.kind = ValueKind::kSingle; v.real = load<float>(bytes); return;
    case 0x07: need(8); v.kind = ValueKind::kDouble; v.real = load<double>(bytes); return;
    case 0x08: need(8); v.kind = ValueKind::kDateTime; v.real = load<double>(bytes); return;
    case 0x0F: need(16); v.kind = ValueKind::kGuid; v.bytes = view(bytes.first(16)); return;
    case 0x10:
      need(17);
      v.kind = ValueKind::kNumeric;
      v.bytes = view(bytes.first(17));
      v.precision = c.precision;
      v.scale = c.scale;
      return;
    case 0x0A:
      decode_text(c, bytes, scratch, v);
      return;
    case 0x14:
      if (!cache_.format().ace()) {  // no meaning in Jet files: kept as bytes
        v.kind = ValueKind::kBinary;
        v.bytes = view(bytes);
        return;
      }
      need(kDateTimeExtBytes);
      v.kind = ValueKind::kDateTimeExt;
      if (!format_date_time_ext(bytes.first(kDateTimeExtBytes), scratch))
        damaged(row_page_.number(), "column " + shown_name(c.name) + " holds no valid Date/Time Extended value");
      v.bytes = scratch;
      return;
    case 0x0B:
    case 0x0C: {
      std::string& raw = type == 0x0B ? scratch : long_raw_;
      raw.clear();
      if (!bytes.empty()) read_long_value(cache_, bytes, row_page_.number(), raw);
      if (type == 0x0B) {
        v.kind = ValueKind::kBinary;
        v.bytes = scratch;
        return;
      }
      decode_text(c, {reinterpret_cast<const uint8_t*>(raw.data()), raw.size()}, scratch, v);
      return;
    }
    default:  // binary and types without a known meaning
      v.kind = ValueKind::kBinary;
      v.bytes = view(bytes);
      return;
  }
}

// A calculated column's stored result: 16 zero bytes, the u32 length of the
// value, the value in its result type's form, then 3 zero bytes. A boolean is
// a data byte here (not the null mask's bit), and a Decimal has a layout of
// its own.
void RowCursor::decode_calculated(const Column& c, std::span<const uint8_t> bytes, std::string& scratch, Value& v) {
  Bytes wrapper(bytes, row_page_.number());
  const uint32_t length = wrapper.u32(kCalculatedHead - 4, "a calculated value is shorter than its wrapper");
  std::span<const uint8_t> value = wrapper.slice(kCalculatedHead, length, "a calculated value is cut off");
  switch (c.result_type) {
    case 0x01:
      v.kind = ValueKind::kBoolean;
      v.boolean = Bytes(value, row_page_.number()).u8(0, "a calculated Yes/No value is empty") != 0;
      return;
    case 0x10:
      v.kind = ValueKind::kNumeric;
      v.precision = c.precision;
      if (!calculated_decimal(value, scratch, v.scale))
        damaged(row_page_.number(), "column " + shown_name(c.name) + " holds a malformed calculated Decimal");
      v.bytes = scratch;
      return;
    case 0x0A:
    case 0x0C:
      decode_text(c, value, scratch, v);
      return;
    case 0x0B:  // held in the wrapper, never as a long value
      v.kind = ValueKind::kBinary;
      v.bytes = view(value);
      return;
    default:
      decode(c, c.result_type, value, scratch, v);
      return;
  }
}

}  // namespace jet
