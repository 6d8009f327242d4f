#include "platform/mapi/props.h"

#include <cstring>

#include "platform/store/fault.h"

namespace mapi {

std::uint64_t FileTimeFromUnixMicros(std::int64_t micros) {
  return static_cast<std::uint64_t>(micros * 10 + 116444736000000000LL);
}

const Prop* FindProp(const PropList& props, ULONG tag) {
  for (const Prop& p : props)
    if (PROP_ID(p.tag) == PROP_ID(tag)) return &p;
  return nullptr;
}

HRESULT Fault(const char* call) { return static_cast<HRESULT>(store::InjectedFault(call)); }

namespace {

// Fills one slot; strings and binaries go into memory chained to `parent`.
HRESULT Fill(const Prop* p, ULONG wanted, LPVOID parent, SPropValue* slot, bool* error) {
  std::memset(slot, 0, sizeof *slot);
  auto fail = [&](SCODE code) {
    slot->ulPropTag = CHANGE_PROP_TYPE(wanted, PT_ERROR);
    slot->Value.err = code;
    *error = true;
    return S_OK;
  };
  if (!p) return fail(MAPI_E_NOT_FOUND);
  ULONG type = PROP_TYPE(p->tag);
  if (PROP_TYPE(wanted) != PT_UNSPECIFIED && PROP_TYPE(wanted) != type) return fail(MAPI_E_NOT_FOUND);
  slot->ulPropTag = p->tag;
  switch (type) {
    case PT_LONG:
      slot->Value.l = p->l;
      return S_OK;
    case PT_BOOLEAN:
      slot->Value.b = static_cast<unsigned short>(p->l != 0);
      return S_OK;
    case PT_SYSTIME:
      slot->Value.ft.dwLowDateTime = static_cast<DWORD>(p->ft & 0xFFFFFFFFu);
      slot->Value.ft.dwHighDateTime = static_cast<DWORD>(p->ft >> 32);
      return S_OK;
    case PT_ERROR:
      slot->Value.err = p->err;
      *error = true;
      return S_OK;
    case PT_STRING8:
    case PT_BINARY: {
      if (p->bytes.size() > kMaxInlinePropertySize) return fail(MAPI_E_NOT_ENOUGH_MEMORY);
      LPVOID mem = nullptr;
      ULONG size = static_cast<ULONG>(p->bytes.size() + (type == PT_STRING8 ? 1 : 0));
      SCODE sc = MAPIAllocateMore(size ? size : 1, parent, &mem);
      if (FAILED(sc)) return sc;
      if (!p->bytes.empty()) std::memcpy(mem, p->bytes.data(), p->bytes.size());
      if (type == PT_STRING8) {
        static_cast<char*>(mem)[p->bytes.size()] = '\0';
        slot->Value.lpszA = static_cast<char*>(mem);
      } else {
        slot->Value.bin.cb = static_cast<ULONG>(p->bytes.size());
        slot->Value.bin.lpb = static_cast<LPBYTE>(mem);
      }
      return S_OK;
    }
    default:
      return fail(MAPI_E_NO_SUPPORT);
  }
}

int Compare(const Prop& have, const SPropValue& want) {
  ULONG type = PROP_TYPE(have.tag);
  switch (type) {
    case PT_LONG:
      return have.l < want.Value.l ? -1 : have.l > want.Value.l ? 1 : 0;
    case PT_BOOLEAN:
      return (have.l != 0) == (want.Value.b != 0) ? 0 : 1;
    case PT_STRING8: {
      std::string w = want.Value.lpszA ? want.Value.lpszA : "";
      return have.bytes.compare(w);
    }
    case PT_BINARY: {
      std::string w(reinterpret_cast<const char*>(want.Value.bin.lpb), want.Value.bin.lpb ? want.Value.bin.cb : 0);
      return have.bytes.compare(w);
    }
    default:
      return 1;
  }
}

}  // namespace

HRESULT CopyProps(const PropList& props, const SPropTagArray* tags, ULONG* count,
                  LPSPropValue* out) {
  if (!count || !out) return MAPI_E_INVALID_PARAMETER;
  *count = 0;
  *out = nullptr;
  std::vector<ULONG> wanted;
  if (tags) {
    wanted.assign(tags->aulPropTag, tags->aulPropTag + tags->cValues);
  } else {
    for (const Prop& p : props) wanted.push_back(p.tag);
  }
  LPVOID mem = nullptr;
  SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * (wanted.empty() ? 1 : wanted.size())), &mem);
  if (FAILED(sc)) return sc;
  auto* slots = static_cast<SPropValue*>(mem);
  bool error = false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    HRESULT hr = Fill(FindProp(props, wanted[i]), wanted[i], mem, &slots[i], &error);
    if (FAILED(hr)) {
      MAPIFreeBuffer(mem);
      return hr;
    }
  }
  *count = static_cast<ULONG>(wanted.size());
  *out = slots;
  return error ? MAPI_W_ERRORS_RETURNED : S_OK;
}

bool Matches(const PropList& row, const SRestriction* r) {
  if (!r) return true;
  switch (r->rt) {
    case RES_AND:
      for (ULONG i = 0; i < r->res.resAnd.cRes; ++i)
        if (!Matches(row, &r->res.resAnd.lpRes[i])) return false;
      return true;
    case RES_OR:
      for (ULONG i = 0; i < r->res.resOr.cRes; ++i)
        if (Matches(row, &r->res.resOr.lpRes[i])) return true;
      return false;
    case RES_NOT:
      return !Matches(row, r->res.resNot.lpRes);
    case RES_PROPERTY: {
      const SPropertyRestriction& p = r->res.resProperty;
      const Prop* have = FindProp(row, p.ulPropTag);
      if (!have || !p.lpProp || PROP_TYPE(have->tag) != PROP_TYPE(p.ulPropTag)) return false;
      int c = Compare(*have, *p.lpProp);
      switch (p.relop) {
        case RELOP_LT: return c < 0;
        case RELOP_LE: return c <= 0;
        case RELOP_GT: return c > 0;
        case RELOP_GE: return c >= 0;
        case RELOP_EQ: return c == 0;
        case RELOP_NE: return c != 0;
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace mapi
