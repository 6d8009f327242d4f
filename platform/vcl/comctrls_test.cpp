// The tree view and the list view over owner data, with the menus they open.
#include "platform/vcl/comctrls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"

namespace vcl {
namespace {

class ComCtrlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TApplication::Ensure();
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 500, 400);
  }
  std::unique_ptr<TForm> form;
};

// A list of a hundred thousand rows asks only for the rows it draws.
TEST_F(ComCtrlsTest, ListViewAsksForTheRowsItDrawsOnly) {
  TListView* list = form->Add<TListView>();
  list->SetBounds(0, 0, 480, 300);
  list->AddColumn(u"Subject", 300);
  list->AddColumn(u"Size", 80, taRightJustify);
  std::vector<int> asked;
  list->OnData = [&](TObject*, int index, TListRow& row) {
    asked.push_back(index);
    row.Cells = {u"row " + std::u16string(1, static_cast<char16_t>(u'0' + index % 10)), u"1 KB"};
    row.Bold = index % 2 == 0;
  };
  list->ItemCount = 100000;
  form->Show();
  ProcessMessages();  // the view lays its rows out
  list->Repaint();
  ASSERT_FALSE(asked.empty());
  EXPECT_LT(asked.size(), 100u);
  const int last = *std::max_element(asked.begin(), asked.end());
  EXPECT_GE(last, list->VisibleRowCount() - 1);
  EXPECT_LE(last, list->VisibleRowCount() + 1);
  asked.clear();
  list->TopIndex = 70000;
  ProcessMessages();
  list->Repaint();
  EXPECT_EQ(list->TopIndex, 70000);
  EXPECT_LT(asked.size(), 100u);
  EXPECT_GE(*std::min_element(asked.begin(), asked.end()), 70000);
  EXPECT_EQ(list->GetItemAt(5, list->ItemRect(70003).Top + 2), 70003);
}

TEST_F(ComCtrlsTest, ListViewSelectionIsRangesOfRows) {
  TListView* list = form->Add<TListView>();
  list->AddColumn(u"Subject", 200);
  list->ItemCount = 100000;
  int told = 0;
  list->OnSelectItem = [&](TObject*) { ++told; };
  list->SetSelection({3, 4, 5, 9}, 9);
  EXPECT_EQ(list->Selection(), std::vector<int>({3, 4, 5, 9}));
  EXPECT_EQ(list->ItemIndex(), 9);
  EXPECT_EQ(told, 0);  // the program's own selection is not the user's
  list->SelectAll();
  EXPECT_EQ(list->SelCount(), 100000);
  EXPECT_GT(told, 0);
  list->ItemCount = 10;  // new rows: nothing selected
  EXPECT_EQ(list->SelCount(), 0);
  EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(ComCtrlsTest, TreeViewNodesSelectionAndHitTesting) {
  TTreeView* tree = form->Add<TTreeView>();
  tree->SetBounds(0, 0, 200, 300);
  TTreeNode* inbox = tree->Add(nullptr, u"Inbox");
  TTreeNode* work = tree->Add(nullptr, u"Work");
  TTreeNode* old = tree->Add(work, u"Old");
  work->Expand();
  old->Data = "Work\\Old";
  int changes = 0;
  tree->OnChange = [&](TObject*) { ++changes; };
  tree->Select(inbox);
  EXPECT_EQ(tree->Selected(), inbox);
  EXPECT_EQ(changes, 1);
  tree->BeginUpdate();
  tree->Select(old);
  tree->EndUpdate();
  EXPECT_EQ(tree->Selected(), old);
  EXPECT_EQ(changes, 1);  // quiet while updating
  form->Show();
  const TRect r = tree->NodeRect(old);
  EXPECT_EQ(tree->GetNodeAt(r.Left + 5, (r.Top + r.Bottom) / 2), old);
  EXPECT_EQ(old->Parent(), work);
  old->SetText(u"Old (1/2)");
  old->SetBold(true);
  EXPECT_EQ(old->Text(), u"Old (1/2)");
  EXPECT_TRUE(old->Bold());
  tree->Delete(work);  // with its child, the selected node
  EXPECT_EQ(tree->TopCount(), 1);
  EXPECT_EQ(changes, 2);
}

TEST_F(ComCtrlsTest, MenuItemsClickOnlyWhenEnabledAndShown) {
  TPopupMenu menu;
  int clicks = 0;
  TMenuItem* open = menu.Items->Add();
  open->Caption = u"&Open";
  open->OnClick = [&](TObject*) { ++clicks; };
  TMenuItem* line = menu.Items->Add();
  line->Caption = u"-";
  TMenuItem* more = menu.Items->Add();
  more->Caption = u"More";
  TMenuItem* inner = more->Add();
  inner->Caption = u"Inner";
  inner->BeginGroup = true;
  EXPECT_TRUE(open->Click());
  EXPECT_EQ(clicks, 1);
  open->Enabled = false;
  EXPECT_FALSE(open->Click());
  open->Enabled = true;
  open->Visible = false;
  EXPECT_FALSE(open->Click());
  EXPECT_FALSE(line->Click());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(more->Count(), 1);
  EXPECT_NE(more->Menu(), nullptr);
  menu.Popup(10, 20);
  EXPECT_TRUE(menu.Showing());
  EXPECT_EQ(menu.PopupPoint().X, 10);
  menu.CloseUp();
  EXPECT_FALSE(menu.Showing());
  menu.Items->Clear();
  EXPECT_EQ(menu.Items->Count(), 0);
}

}  // namespace
}  // namespace vcl
