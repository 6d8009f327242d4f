#include <gtest/gtest.h>

#include <cstring>

#include "platform/mapi/mapi.h"
#include "platform/mapi/table.h"
#include "platform/store/compressed_rtf.h"
#include "platform/store/fault.h"

namespace {

TEST(Hex, RoundTripsInUpperCase) {
  BYTE bytes[] = {0x00, 0x1f, 0xa0, 0xff};
  char text[9];
  HexFromBin(bytes, 4, text);
  EXPECT_STREQ(text, "001FA0FF");
  BYTE back[4] = {};
  ASSERT_TRUE(FBinFromHex(text, back));
  EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
  char lower[] = "001fa0ff";
  ASSERT_TRUE(FBinFromHex(lower, back));
  EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
}

TEST(Hex, RejectsBadTextBeforeWriting) {
  // Each buffer is length/2 bytes, as callers size it, with guards around it.
  const char* cases[] = {"ABC", "0", "0G", "ZZ00", "00 1", "1234567", "12-4"};
  for (const char* c : cases) {
    std::string text = c;
    BYTE buffer[8];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_FALSE(FBinFromHex(text.data(), buffer + 2)) << c;
    for (BYTE b : buffer) EXPECT_EQ(b, 0xEE) << c;
    EXPECT_FALSE(mapi::IsHexText(c));
  }
  EXPECT_FALSE(FBinFromHex(nullptr, nullptr));
  char empty[] = "";
  BYTE none;
  EXPECT_TRUE(FBinFromHex(empty, &none));
}

TEST(Buffers, MoreMemoryIsFreedWithItsParent) {
  LPVOID parent = nullptr, child = nullptr;
  ASSERT_EQ(MAPIAllocateBuffer(16, &parent), S_OK);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(MAPIAllocateMore(100, parent, &child), S_OK);
  EXPECT_EQ(MAPIAllocateMore(1, nullptr, &child), MAPI_E_INVALID_PARAMETER);
  MAPIFreeBuffer(parent);  // the leak checker sees the children go too
  MAPIFreeBuffer(nullptr);
}

HRESULT ReadAll(IStream* s, std::string* out) {
  char buf[5];
  for (;;) {
    ULONG n = 0;
    HRESULT hr = s->Read(buf, sizeof buf, &n);
    if (FAILED(hr)) return hr;
    if (n == 0) return S_OK;
    out->append(buf, n);
  }
}

TEST(WrapCompressedRtf, DecompressesBothForms) {
  const std::string text = "{\\rtf1\\ansi {\\*\\htmltag <a href=\"http://x.example/\">}link}";
  for (const std::string& stored : {store::rtf::Compress(text), store::rtf::StoreUncompressed(text)}) {
    com::ComPtr<IStream> in = com::ComPtr<IStream>::Adopt(mapi::NewMemoryStream(stored));
    com::ComPtr<IStream> out;
    ASSERT_EQ(WrapCompressedRTFStream(in.Get(), 0, out.Put()), S_OK);
    std::string back;
    ASSERT_EQ(ReadAll(out.Get(), &back), S_OK);
    EXPECT_EQ(back, text);
  }
  std::string damaged = store::rtf::Compress(text);
  damaged.resize(damaged.size() - 3);
  com::ComPtr<IStream> in = com::ComPtr<IStream>::Adopt(mapi::NewMemoryStream(damaged));
  com::ComPtr<IStream> out;
  EXPECT_EQ(WrapCompressedRTFStream(in.Get(), 0, out.Put()), MAPI_E_CORRUPT_DATA);
  EXPECT_FALSE(out);
}

TEST(Tables, RestrictFindAndQuery) {
  using mapi::Prop;
  std::vector<mapi::PropList> rows = {
      {Prop::Bytes(PR_DISPLAY_NAME, "store"), Prop::Long(PR_RESOURCE_TYPE, MAPI_STORE_PROVIDER)},
      {Prop::Bytes(PR_DISPLAY_NAME, "profile"), Prop::Long(PR_RESOURCE_TYPE, MAPI_SUBSYSTEM)},
  };
  com::ComPtr<IMAPITable> table = com::ComPtr<IMAPITable>::Adopt(new mapi::Table(rows, {PR_DISPLAY_NAME}));
  SPropValue want{};
  want.ulPropTag = PR_RESOURCE_TYPE;
  want.Value.l = MAPI_SUBSYSTEM;
  SRestriction r{};
  r.rt = RES_PROPERTY;
  r.res.resProperty = {RELOP_EQ, PR_RESOURCE_TYPE, &want};
  ASSERT_EQ(table->Restrict(&r, 1), S_OK);
  ASSERT_EQ(table->FindRow(&r, BOOKMARK_BEGINNING, 0), S_OK);
  LPSRowSet set = nullptr;
  ASSERT_EQ(table->QueryRows(1, 0, &set), S_OK);
  ASSERT_EQ(set->cRows, 1u);
  EXPECT_STREQ(set->aRow[0].lpProps[0].Value.lpszA, "profile");
  FreeProws(set);

  SizedSPropTagArray(2, cols) = {2, {PR_RESOURCE_TYPE, PR_SUBJECT}};
  ASSERT_EQ(HrQueryAllRows(table.Get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr,
                           0, &set),
            S_OK);
  ASSERT_EQ(set->cRows, 1u);  // the restriction stays
  EXPECT_EQ(set->aRow[0].lpProps[0].Value.l, static_cast<LONG>(MAPI_SUBSYSTEM));
  EXPECT_EQ(set->aRow[0].lpProps[1].ulPropTag, CHANGE_PROP_TYPE(PR_SUBJECT, PT_ERROR));
  FreeProws(set);
  ASSERT_EQ(table->Restrict(nullptr, 0), S_OK);
  EXPECT_EQ(HrQueryAllRows(table.Get(), nullptr, nullptr, nullptr, 1, &set), MAPI_E_TABLE_TOO_BIG);

  store::SetFaultHook([](std::string_view op) { return op == "QueryRows" ? MAPI_E_NOT_ENOUGH_RESOURCES : 0; });
  EXPECT_EQ(table->QueryRows(1, 0, &set), MAPI_E_NOT_ENOUGH_RESOURCES);
  store::SetFaultHook(nullptr);
}

}  // namespace
