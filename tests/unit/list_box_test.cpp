// The list box and the other form controls as the program drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/win32_api.h"
#include "res/resource.h"
#include "tests/support/form_reading.h"
#include "tests/support/hand_dialog.h"

namespace {

// Drives the controls of a form dialog through window messages and dialog item calls, checking
// both the return values and the state left behind. The fixture makes a new dialog before each
// test and destroys it afterwards, so items, text and check marks do not carry over. List, Add and
// Names all address the IDC_TGALIST list box: the ordering tests add names one by one and read the
// whole list back. The later tests work on the dialog's edit fields, check box and enabled state
// instead.
class FormControls : public ::testing::Test {
 protected:
  void SetUp() override { dialog = uitest::MakeFormDialogByHand(); }
  void TearDown() override { DestroyWindow(dialog); }

  // Messages without arguments can be sent by name alone. The result stays a signed LRESULT, so it
  // compares directly with LB_ERR.
  LRESULT List(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(dialog, IDC_TGALIST, message, wParam, lParam);
  }
  LRESULT Add(const char* name) { return List(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name)); }
  std::vector<std::string> Names() { return testing_support::ListItems(dialog, IDC_TGALIST); }

  HWND dialog = nullptr;
};

struct SortCase {
  std::vector<std::string> added;
  std::vector<std::string> expected;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from FormControls.
class SortedListOrder : public FormControls, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortedListOrder, KeepsNamesInCaseInsensitiveOrder) {
  for (const std::string& name : GetParam().added) Add(name.c_str());
  EXPECT_EQ(Names(), GetParam().expected);
}

// Digits compare one by one, not as numbers, so "frame10" comes before "frame2". In the third case
// "b.tga" is added after its equal "B.TGA" and lands in front of it.
INSTANTIATE_TEST_SUITE_P(Names, SortedListOrder,
                         ::testing::Values(SortCase{{"b.tga", "A.tga", "c.tga"}, {"A.tga", "b.tga", "c.tga"}},
                                           SortCase{{"frame2.tga", "frame10.tga", "frame1.tga"},
                                                    {"frame1.tga", "frame10.tga", "frame2.tga"}},
                                           SortCase{{"B.TGA", "a.tga", "b.tga"}, {"a.tga", "b.tga", "B.TGA"}},
                                           SortCase{{"x.tga", "x.tga"}, {"x.tga", "x.tga"}},
                                           SortCase{{"z9.tga", "z_1.tga", "z.tga"},
                                                    {"z.tga", "z_1.tga", "z9.tga"}}));

// Names of the ANSI code page (1252) added in this order, and the order the
// platform's sorted list box keeps them in. Names that compare equal (case
// and the soft hyphen 0xAD are ignored) stand where its search met them.
TEST_F(FormControls, SortedListKeepsThePlatformsWordSortOrder) {
  // clang-format off
  const std::vector<std::string> added = {
      "uber.tga", "\xFC" "ber.tga", "Uber.tga", "ete.tga", "\xC9t\xE9.tga", "\xE9t\xE9.tga", "etf.tga",
      "\xE9ta.tga", "z+.tga", "z<.tga", "z=.tga", "z>.tga", "z~.tga", "z_.tga", "z!.tga", "z0.tga", "za.tga",
      "coop.tga", "co-op.tga", "co'op.tga", "cop.tga", "coo.tga", "ab.tga", "a-b.tga", "a'b.tga", "-ab.tga",
      "ab-.tga", "a b.tga", "a\tb.tga", "a  b.tga", "a\t b.tga", " ab.tga", "\xE6on.tga", "aeon.tga", "Aeon.tga",
      "\xDF.tga", "ss.tga", "st.tga", "frame10.tga", "frame2.tga", "frame\xB2.tga", "frame1.tga",
      "a\xAD" "b.tga", "A\x01" "b.tga", "a\x96" "b.tga"};
  // Hyphens and apostrophes count for less than letters, so "co-op" stands beside "coop" and
  // before "cop". Literals are split after some escapes because a hex escape takes in every hex
  // digit that follows: "\xFCber" would read the b and e as part of the number.
  const std::vector<std::string> expected = {
      " ab.tga", "a  b.tga", "a b.tga", "a\t b.tga", "a\tb.tga", "a\xAD" "b.tga", "ab.tga", "ab-.tga",
      "A\x01" "b.tga", "a'b.tga", "a-b.tga", "a\x96" "b.tga", "-ab.tga", "aeon.tga", "Aeon.tga", "\xE6on.tga",
      "coo.tga", "coop.tga", "co'op.tga", "co-op.tga", "cop.tga", "\xE9ta.tga", "ete.tga", "\xE9t\xE9.tga",
      "\xC9t\xE9.tga", "etf.tga", "frame1.tga", "frame10.tga", "frame2.tga", "frame\xB2.tga", "ss.tga",
      "\xDF.tga", "st.tga", "Uber.tga", "uber.tga", "\xFC" "ber.tga", "z!.tga", "z_.tga", "z~.tga", "z+.tga",
      "z<.tga", "z=.tga", "z>.tga", "z0.tga", "za.tga"};
  // clang-format on
  for (const std::string& name : added) Add(name.c_str());
  EXPECT_EQ(Names(), expected);
}

// "a", one byte, "b" for every byte from 1 to 255, added in code order: the
// place the platform gives each byte, as the list of bytes in sorted order.
TEST_F(FormControls, SortedListPlacesEveryByteAsThePlatformDoes) {
  // Starts at 1 because a zero byte would end the name early.
  for (int c = 1; c < 256; ++c) Add((std::string("a") + static_cast<char>(c) + "b").c_str());
  std::string order;
  for (const std::string& name : Names()) {
    char hex[4];
    // The cast keeps bytes from 0x80 up from being widened as negative numbers, which would print
    // more than two digits.
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name.at(1)));
    order += hex;
  }
  // Each pair of digits is one byte. The soft hyphen ad and control codes such as 01 stand after
  // the forms of a and before 62, the letter b, because they are ignored and their names compare
  // like plain "ab".
  EXPECT_EQ(order,
            "20a0090a0b0c0d21222324252628292a2c2e2f3a3b3f405b5c5d885e5f607b7c7d7ea1a6a8afb4b8bf98919282939484"
            "8b9ba2a3a4a5802b3c3d3eb1abbbd7f7a7a9acaeb0b5b6b78586879589818d8f909d30bcbdbe31b932b233b334353637"
            "38396141aae1c1e0c0e2c2e4c4e3c3e5c5e6c6ad01020304050607080e0f101112131415161718191a1b1c1d1e1f7f27"
            "2d969762426343e7c76444f0d06545e9c9e8c8eacaebcb664683674768486949edcdeccceeceefcf6a4a6b4b6c4c6d4d"
            "6e4ef1d16f4fbaf3d3f2d2f4d4f6d6f5d5f8d89c8c70507151725273539a8adf7454fede997555fadaf9d9fbdbfcdc76"
            "56775778587959fdddff9f7a5a9e8e");
}

// An index holds only at the moment of adding: "m.tga" is given 0 but ends at 2, once "a.tga" and
// "M.TGA" stand before it.
TEST_F(FormControls, AddStringReturnsTheSortedIndex) {
  EXPECT_EQ(Add("m.tga"), 0);
  EXPECT_EQ(Add("a.tga"), 0);
  EXPECT_EQ(Add("z.tga"), 2);
  EXPECT_EQ(Add("M.TGA"), 1);  // equal names: before the one already there
}

TEST_F(FormControls, ManyNamesInRandomOrderEndSorted) {
  std::vector<std::string> names;
  // 7919 and 20000 share no factor, so each number from 0 to 19999 appears exactly once. The
  // largest product, 19999 * 7919, still fits an int.
  for (int i = 0; i < 20000; ++i) names.push_back("f" + std::to_string(i * 7919 % 20000) + ".tga");
  std::mt19937 random(1);
  std::shuffle(names.begin(), names.end(), random);
  for (const std::string& name : names) Add(name.c_str());
  const std::vector<std::string> listed = Names();
  ASSERT_EQ(listed.size(), names.size());
  // Ordered neighbours prove the whole list. strcasecmp can judge these names because they hold
  // only letters, digits and a dot, and the dot comes before the digits in both orders.
  for (size_t i = 1; i < listed.size(); ++i)
    ASSERT_LE(strcasecmp(listed[i - 1].c_str(), listed[i].c_str()), 0) << i;
}

TEST_F(FormControls, InvalidListIndicesAnswerLbErr) {
  Add("a.tga");
  char buffer[16];
  // With one item only index 0 is valid: 1 is just past the end, and LB_ERR becomes the largest
  // WPARAM. For LB_SETCURSEL that value means clearing the selection, which also answers LB_ERR.
  for (WPARAM bad : {static_cast<WPARAM>(LB_ERR), WPARAM{1}, WPARAM{100}}) {
    EXPECT_EQ(List(LB_DELETESTRING, bad), LB_ERR);
    EXPECT_EQ(List(LB_GETTEXT, bad, reinterpret_cast<LPARAM>(buffer)), LB_ERR);
    EXPECT_EQ(List(LB_GETTEXTLEN, bad), LB_ERR);
    EXPECT_EQ(List(LB_SETCURSEL, bad), LB_ERR);
  }
  EXPECT_EQ(List(LB_GETCOUNT), 1);
  EXPECT_EQ(List(LB_GETCURSEL), LB_ERR);
}

TEST_F(FormControls, DeleteReturnsRemainingCountAndMovesTheSelection) {
  for (const char* name : {"a", "b", "c", "d"}) Add(name);
  // Selects "c". The list then goes from b c d to b c to b, with the selection at 1, at 1 and
  // finally gone.
  EXPECT_EQ(List(LB_SETCURSEL, 2), 2);
  EXPECT_EQ(List(LB_DELETESTRING, 0), 3);  // before the selection: it follows its item
  EXPECT_EQ(List(LB_GETCURSEL), 1);
  EXPECT_EQ(List(LB_DELETESTRING, 2), 2);  // after it: unchanged
  EXPECT_EQ(List(LB_GETCURSEL), 1);
  EXPECT_EQ(List(LB_DELETESTRING, 1), 1);  // the selected item itself: no selection
  EXPECT_EQ(List(LB_GETCURSEL), LB_ERR);
  EXPECT_EQ(Names(), std::vector<std::string>{"b"});
}

TEST_F(FormControls, InsertStringPlacesWithoutSortingAndGetTextReturnsLength) {
  Add("b");
  EXPECT_EQ(List(LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zz")), 0);
  // An index of -1 appends, here behind "zz" and "b" at 2. The 5 on the next line is past the
  // count of 3, so nothing is stored.
  EXPECT_EQ(List(LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("a")), 2);
  EXPECT_EQ(List(LB_INSERTSTRING, 5, reinterpret_cast<LPARAM>("x")), LB_ERR);
  EXPECT_EQ(Names(), (std::vector<std::string>{"zz", "b", "a"}));
  // LB_GETTEXT is given no capacity, so the buffer must have room for the item and its zero. The
  // lengths returned leave the zero out.
  char buffer[8];
  EXPECT_EQ(List(LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 2);
  EXPECT_EQ(List(LB_GETTEXTLEN, 0), 2);
  EXPECT_EQ(List(LB_RESETCONTENT), LB_OKAY);
  EXPECT_EQ(List(LB_GETCOUNT), 0);
}

TEST_F(FormControls, GetDlgItemTextTruncatesToCapacityLessOne) {
  ASSERT_TRUE(SetDlgItemTextA(dialog, IDC_ROQDIR, "abcdef"));
  struct Case {
    int capacity;
    UINT copied;
    const char* text;
  };
  // The capacity includes the terminator: 7 holds all six letters, 6 holds five, and 1 holds only
  // the zero.
  for (const Case& c : {Case{16, 6, "abcdef"}, Case{7, 6, "abcdef"}, Case{6, 5, "abcde"}, Case{1, 0, ""}}) {
    char buffer[16] = "xxxxxxxxxxxxxxx";
    EXPECT_EQ(GetDlgItemTextA(dialog, IDC_ROQDIR, buffer, c.capacity), c.copied) << c.capacity;
    EXPECT_STREQ(buffer, c.text) << c.capacity;
  }
  char buffer[4] = "xyz";
  EXPECT_EQ(GetDlgItemTextA(dialog, IDC_ROQDIR, buffer, 0), 0u);
  EXPECT_STREQ(buffer, "xyz");  // no room: untouched
  // A control that does not exist also gives 0, but here the buffer is emptied, unlike with a
  // capacity of 0.
  EXPECT_EQ(GetDlgItemTextA(dialog, 999, buffer, 4), 0u);
  EXPECT_STREQ(buffer, "");
}

TEST_F(FormControls, EnableWindowReportsWhetherItWasDisabled) {
  HWND sound = GetDlgItem(dialog, IDC_SOUNDFILE);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(GetDlgCtrlID(sound), IDC_SOUNDFILE);
  EXPECT_FALSE(IsWindowEnabled(sound));  // created disabled
  // The return value is the earlier state, not success: nonzero means the window was disabled
  // before the call.
  EXPECT_NE(EnableWindow(sound, TRUE), FALSE);
  EXPECT_TRUE(IsWindowEnabled(sound));
  EXPECT_EQ(EnableWindow(sound, TRUE), FALSE);
  EXPECT_EQ(EnableWindow(sound, FALSE), FALSE);
  EXPECT_NE(EnableWindow(sound, FALSE), FALSE);
  EXPECT_NE(GetWindowLongA(sound, GWL_STYLE) & WS_DISABLED, 0);
}

TEST_F(FormControls, CheckBoxHoldsTheMarkItIsGiven) {
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SOUNDCHECK), 0u);
  EXPECT_TRUE(CheckDlgButton(dialog, IDC_SOUNDCHECK, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SOUNDCHECK), 1u);
  // The dialog calls and the button messages work on the same mark, whichever of them set it.
  EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_SOUNDCHECK, BM_GETCHECK, 0, 0), BST_CHECKED);
  SendDlgItemMessageA(dialog, IDC_SOUNDCHECK, BM_SETCHECK, BST_UNCHECKED, 0);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SOUNDCHECK), 0u);
}

TEST_F(FormControls, WindowTextRoundTripsThroughMessages) {
  HWND name = GetDlgItem(dialog, IDC_ROQNAME);
  EXPECT_TRUE(SetWindowTextA(name, "intro.roq"));
  char buffer[32];
  EXPECT_EQ(GetWindowTextA(name, buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, "intro.roq");
  EXPECT_EQ(SendMessageA(name, WM_GETTEXTLENGTH, 0, 0), 9);
  EXPECT_EQ(SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("")), TRUE);
  EXPECT_EQ(SendMessageA(name, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 0);
}

}  // namespace
