/*
 * Checks the class library's CString on the points these tests use. Constructing from a null
 * pointer gives an empty string, comparisons and concatenation take char16_t text, and assigning a
 * string its own text keeps it. GetBuffer and ReleaseBuffer are tested as a pair: the new length
 * comes from the terminator or from a given count, and it is never taken past the buffer. Format
 * runs through a table of small builder functions, one per conversion, each compared with its
 * expected text.
 */
#include <gtest/gtest.h>

#include "classlib/afxstr.h"

namespace {

TEST(CString, ConstructsFromNullAndCompares) {
    CString empty(static_cast<LPCTSTR>(nullptr));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(std::u16string(static_cast<LPCTSTR>(empty)), u"");

    CString a(u"abc");
    EXPECT_EQ(a.GetLength(), 3);
    EXPECT_TRUE(a == u"abc");
    EXPECT_TRUE(a != u"abd");
    EXPECT_TRUE(a < u"abd");
    EXPECT_TRUE(CString(u"b") > u"abc");
    // A non-empty string compares greater than null.
    EXPECT_EQ(a.Compare(nullptr), 1);
    EXPECT_EQ(a + u"d", CString(u"abcd"));
}

TEST(CString, AssigningItsOwnTextIsSafe) {
    CString a(u"self");
    // The source pointer here is the string's own buffer.
    a = static_cast<LPCTSTR>(a);
    EXPECT_EQ(a, CString(u"self"));
}

TEST(CString, BufferReleasedAtTheTerminatorOrAtAGivenLength) {
    CString s;
    LPTSTR p = s.GetBuffer(8);
    ASSERT_NE(p, nullptr);
    const char16_t text[] = u"hey";
    // Copies "hey" with its terminator, so ReleaseBuffer() without a length measures 3.
    for (int i = 0; i < 4; ++i) p[i] = text[i];
    s.ReleaseBuffer();
    EXPECT_EQ(s, CString(u"hey"));

    p = s.GetBuffer(5);
    p[3] = u'!';
    p[4] = u'?';
    // An explicit length of 4 takes the '!' and stops before the '?'; no terminator is needed.
    s.ReleaseBuffer(4);
    EXPECT_EQ(s, CString(u"hey!"));

    // A length beyond the buffer is cut at the buffer, not past it.
    s.GetBuffer(2);
    // The text is already four long, so the buffer holds at least four characters, and 1000 is cut
    // back to 4.
    s.ReleaseBuffer(1000);
    EXPECT_EQ(s.GetLength(), 4);

    // GetBuffer() on existing text hands out that text.
    CString t(u"keep");
    EXPECT_EQ(std::u16string(t.GetBuffer()), u"keep");
    t.ReleaseBuffer();
    EXPECT_EQ(t, CString(u"keep"));
}

struct FormatCase {
    const char* name;
    // Each builder makes its own CString, so every Format call starts fresh, except in
    // FormatEmpty, which starts with old text on purpose.
    CString (*make)();
    const char16_t* expected;
};

CString FormatInt() { CString s; s.Format(u"address %d", 128); return s; }
CString FormatNegative() { CString s; s.Format(u"%d", -5); return s; }
CString FormatUnsigned() { CString s; s.Format(u"%u", 4294967295u); return s; }
CString FormatDouble() { CString s; s.Format(u"%g", 3.25); return s; }
CString FormatSmallDouble() { CString s; s.Format(u"%g", 1e-5); return s; }
CString FormatWide() { CString s; s.Format(u"[%s]", u"wide"); return s; }
CString FormatEmpty() { CString s(u"old"); s.Format(u""); return s; }
CString FormatLong() {
    // The 300 characters plus the '!' give the length of 301 checked below.
    std::u16string big(300, u'x');
    CString s;
    s.Format(u"%s!", big.c_str());
    return s;
}

TEST(CString, FormatPrintsAsThePlatformsWidePrint) {
    const FormatCase cases[] = {
        {"signed", FormatInt, u"address 128"},
        {"negative", FormatNegative, u"-5"},
        {"unsigned", FormatUnsigned, u"4294967295"},
        {"double", FormatDouble, u"3.25"},
        {"small double", FormatSmallDouble, u"1e-05"},
        {"wide text", FormatWide, u"[wide]"},
        {"empty format replaces old text", FormatEmpty, u""},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::u16string(static_cast<LPCTSTR>(c.make())), std::u16string(c.expected));
    }
    // Longer than any fixed buffer: nothing cut off.
    EXPECT_EQ(FormatLong().GetLength(), 301);
}

}  // namespace
