// Property values as the MAPI objects keep them, and their copy into the
// caller's MAPI buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mapi/mapi.h"

namespace mapi {

// One property; the tag's type says which member holds the value.
struct Prop {
  ULONG tag = 0;
  LONG l = 0;             // PT_LONG, PT_BOOLEAN (0/1)
  std::string bytes;      // PT_STRING8 (no terminator), PT_BINARY
  std::uint64_t ft = 0;   // PT_SYSTIME, 100 ns since 1601
  SCODE err = 0;          // PT_ERROR

  static Prop Long(ULONG tag, LONG v) { Prop p; p.tag = tag; p.l = v; return p; }
  static Prop Bool(ULONG tag, bool v) { Prop p; p.tag = tag; p.l = v ? 1 : 0; return p; }
  static Prop Bytes(ULONG tag, std::string v) { Prop p; p.tag = tag; p.bytes = std::move(v); return p; }
  static Prop Time(ULONG tag, std::uint64_t v) { Prop p; p.tag = tag; p.ft = v; return p; }
};
using PropList = std::vector<Prop>;

// FILETIME ticks of a time in microseconds since 1970.
std::uint64_t FileTimeFromUnixMicros(std::int64_t micros);

// The property with this tag's id (any type), or null.
const Prop* FindProp(const PropList& props, ULONG tag);

// The GetProps answer: one slot per wanted tag (all when tags is null), in
// one MAPI buffer. Missing and oversized properties become PT_ERROR slots.
HRESULT CopyProps(const PropList& props, const SPropTagArray* tags, ULONG* count,
                  LPSPropValue* out);

// Whether a property value satisfies a restriction (RES_PROPERTY, RES_AND,
// RES_OR, RES_NOT; others never match).
bool Matches(const PropList& row, const SRestriction* restriction);

// The HRESULT that the fault hook wants for this call, 0 for none.
HRESULT Fault(const char* call);

}  // namespace mapi
