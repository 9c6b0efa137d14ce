// The head scan of site_fetch as tables: a page text on a page address, and the stylesheet and
// image addresses it yields; then the attribute reader on its own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "web_access/head_scan.h"
#include "web_access/head_scan_attribute.h"

namespace zarvi::web_access {
namespace {

// One row of the scan table. `page` is the address that relative links resolve against, and the
// two lists hold serialised addresses in the order the scan must give them, so an extra, missing
// or misplaced entry fails. `name` becomes part of the test's name, so it must be unique and hold
// just letters, digits and underscores, as GoogleTest requires.
struct ScanCase {
  const char* name;
  std::string page;
  std::string html;
  std::vector<std::string> stylesheets;
  // Ordered by preference rather than by place in the page: touch icons, then og:image, then plain
  // icons, then mask-icon. A repeated address keeps its best place, and the same address may also
  // stand in `stylesheets`.
  std::vector<std::string> images;
};

// Serialises the parsed addresses so that the tables can spell out escaping, such as `/a%3Eb.png`
// for a link to `/a>b.png`.
std::vector<std::string> texts(const std::vector<base::Url>& urls) {
  std::vector<std::string> out;
  for (const base::Url& url : urls) out.push_back(url.href());
  return out;
}

// Feeds the tag limit row: after 19'999 `<p>` tags, /last.png is in tag 20,000 and still counts,
// while /over.png is in tag 20,001 and does not.
std::string repeat(const std::string& text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

const std::string kPage = "https://site.test/dir/page";
// An http page may take both http and https images, whereas the https page above must drop an http
// one.
const std::string kHttpPage = "http://site.test/";
// 2048 characters with the slash, the longest address accepted. Its row pads it with two blanks on
// either side, 2052 in all, and still expects it, so the length is measured after trimming.
const std::string kLong2048 = "/" + std::string(2047, 'a');
// One character over the limit, 1 + 2048 = 2049: the link is dropped whole, not shortened.
const std::string kLong2049 = "/" + std::string(2048, 'a');

class HeadScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(HeadScan, FindsTheLinks) {
  const ScanCase& c = GetParam();
  const auto page = base::parse_url(c.page);
  // The address is dereferenced below, so the test has to stop here if it does not parse.
  ASSERT_TRUE(page) << page.error();
  const PageLinks links = site_fetch_scan_head(c.html, *page);
  EXPECT_EQ(texts(links.stylesheets), c.stylesheets);
  EXPECT_EQ(texts(links.images), c.images);
}

// The two byte limit rows rest on counts. ` rel=icon href=/a.png` is 21 bytes, so 8171 blanks and
// the `x` fill the 8193 exactly and /b.png is read as a tag of its own. With 8172 blanks the limit
// is reached before the tag closes: /c.png is kept, but the next link is swallowed up to its `>`
// and /d.png is lost. When a two-byte character starts at byte 8193, the cut splits it and the
// whole attribute text counts as empty, which loses /a.png but not the following tag.
INSTANTIATE_TEST_SUITE_P(
    Pages, HeadScan,
    ::testing::Values(
        ScanCase{"NoTagAtAll", kPage, "just text, no tags > here", {}, {}},
        ScanCase{"CapitalsAndUnquotedValues", kPage, "<LINK REL=Stylesheet HREF=/Main.CSS>",
                 {"https://site.test/Main.CSS"}, {}},
        ScanCase{"RelativeToThePage", kPage, R"(<link rel="stylesheet" href="a.css"><link rel=icon href="../i.png">)",
                 {"https://site.test/dir/a.css"}, {"https://site.test/i.png"}},
        ScanCase{"StylesheetWinsOverIcon", kPage, R"(<link rel="stylesheet icon" href="/s.css">)",
                 {"https://site.test/s.css"}, {}},
        ScanCase{"ShortcutIconIsAnIcon", kPage, R"(<link rel="shortcut icon" href="/f.ico">)", {},
                 {"https://site.test/f.ico"}},
        ScanCase{"TouchIconWinsOverIcon", kPage, R"(<link rel="icon apple-touch-icon" href="/t.png">)", {},
                 {"https://site.test/t.png"}},
        ScanCase{"PreferredImagesComeFirst", kPage,
                 R"(<link rel=icon href=/i.png><link rel=mask-icon href=/m.svg>)"
                 R"(<link rel=apple-touch-icon-precomposed href=/t.png><meta property="og:image" content="/og.png">)",
                 {}, {"https://site.test/t.png", "https://site.test/og.png", "https://site.test/i.png",
                      "https://site.test/m.svg"}},
        ScanCase{"RepeatsStandOnceAtTheirPreferredPlace", kPage,
                 R"(<link rel=icon href=/a.png><link rel=fluid-icon href=/a.png><link rel=apple-touch-icon href=/a.png>)"
                 R"(<link rel=stylesheet href=/a.png><link rel=stylesheet href="/a.png">)",
                 {"https://site.test/a.png"}, {"https://site.test/a.png"}},
        ScanCase{"OtherRelIsPassedOver", kPage, R"(<link rel=preload href=/p.css><link href=/norel.css>)", {}, {}},
        ScanCase{"MetaKeys", kPage,
                 R"(<meta name="description" property="og:image" content="/no.png">)"
                 R"(<meta itemprop="og:image:url" content="/item.png">)"
                 R"(<meta property=" OG:Image " content="/prop.png">)"
                 R"(<meta name="" property="og:image" content="/empty-name.png">)"
                 R"(<meta property="og:image">)",
                 {}, {"https://site.test/item.png", "https://site.test/prop.png"}},
        ScanCase{"UnusableValuesArePassedOver", kPage,
                 "<link rel=icon href=\"#frag\"><link rel=icon href=\"\"><link rel=icon href=\" \t\">"
                 "<link rel=icon href=\"" + kLong2049 + "\"><link rel=icon href=\"http://[bad/\">"
                 "<link rel=icon href=\"  " + kLong2048 + "  \">",
                 {}, {"https://site.test" + kLong2048}},
        ScanCase{"OnlyHttpAssetsAndNoDowngrade", kPage,
                 R"(<link rel=icon href="data:image/png;base64,AAAA"><link rel=icon href="http://site.test/i.png">)"
                 R"(<link rel=icon href="ftp://site.test/f.png"><link rel=icon href="https://cdn.test/c.png">)",
                 {}, {"https://cdn.test/c.png"}},
        ScanCase{"AnHttpPageKeepsHttpsAssets", kHttpPage,
                 R"(<link rel=icon href="https://site.test/s.png"><link rel=icon href="/p.png">)", {},
                 {"https://site.test/s.png", "http://site.test/p.png"}},
        ScanCase{"QuotedGreaterThanDoesNotEndTheTag", kPage, R"(<link rel="icon" href="/a>b.png">)", {},
                 {"https://site.test/a%3Eb.png"}},
        ScanCase{"UnclosedQuoteRunsToTheEnd", kPage, R"(<link rel=icon href="/open.png)", {},
                 {"https://site.test/open.png"}},
        ScanCase{"BareAttributeHasTheEmptyValue", kPage, "<link href rel=icon>", {}, {}},
        ScanCase{"EntitiesInAddresses", kPage,
                 R"(<link rel=icon href="/a?x=1&amp;y=2"><link rel=icon href="/b?x=1&#38;y=2">)"
                 R"(<link rel=icon href="/c?x=1&lt;y"><link rel=icon href="/d?x=1&#x26;y">)",
                 {}, {"https://site.test/a?x=1&y=2", "https://site.test/b?x=1&y=2", "https://site.test/c?x=1&lt;y",
                      "https://site.test/d?x=1&#x26;y"}},
        ScanCase{"CommentsAndScriptsAreNotSpecial", kPage,
                 R"(<!-- <link rel=icon href=/comment.png> --><script>"<link rel=stylesheet href=/script.css>"</script>)",
                 {"https://site.test/script.css"}, {"https://site.test/comment.png"}},
        ScanCase{"TagsInTheBodyCount", kPage, "<html><body><p>x</p><link rel=icon href=/late.png></body>", {},
                 {"https://site.test/late.png"}},
        ScanCase{"OnlyATagNamedLinkCounts", kPage, "a < b <1link rel=icon href=/x.png> <link rel=icon href=/y.png>",
                 {}, {"https://site.test/y.png"}},
        ScanCase{"TwentyThousandTagsAndNoMore", kPage,
                 repeat("<p>", 19'999) + "<link rel=icon href=/last.png><link rel=icon href=/over.png>", {},
                 {"https://site.test/last.png"}},
        ScanCase{"AttributeTextIsCutAfter8193Bytes", kPage,
                 "<link rel=icon href=/a.png" + std::string(8'193 - 22, ' ') + "x><link rel=icon href=/b.png>" +
                     "<link rel=icon href=/c.png" + std::string(8'193 - 21, ' ') + "<link rel=icon href=/d.png>",
                 {}, {"https://site.test/a.png", "https://site.test/b.png", "https://site.test/c.png"}},
        ScanCase{"ACutCharacterEmptiesTheAttributeText", kPage,
                 "<link rel=icon href=/a.png" + std::string(8'193 - 22, ' ') + "\xc3\xa9" + "><link rel=icon href=/b.png>",
                 {}, {"https://site.test/b.png"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AttrCase {
  const char* name;
  std::string attributes;
  std::string wanted;
  // Keeps absence apart from emptiness: ` href rel=icon` has an href whose value is empty, while `
  // rel=icon` has none and gives nullopt.
  std::optional<std::string> value;
};

class AttrValue : public ::testing::TestWithParam<AttrCase> {};

TEST_P(AttrValue, ReadsTheFirstAttributeOfTheName) {
  const AttrCase& c = GetParam();
  EXPECT_EQ(site_fetch_attr_value(c.attributes, c.wanted), c.value);
}

// An unquoted value runs to the next blank, so in ` href=a'b>c d` the quote and the `>` belong to
// it. A quoted value runs to the matching quote or, lacking one, to the end of the text. A
// vertical tab does not separate attributes: in ` a=1\vhref=x` the value of `a` takes in the rest
// and no href is found. Text inside another attribute's quotes is skipped, so a title of `href=no`
// does not answer for href.
INSTANTIATE_TEST_SUITE_P(
    Attributes, AttrValue,
    ::testing::Values(
        AttrCase{"Absent", " rel=icon", "href", std::nullopt},
        AttrCase{"Empty", "", "href", std::nullopt},
        AttrCase{"DoubleQuoted", R"( href="a b")", "href", "a b"},
        AttrCase{"SingleQuoted", " href='a\"b'", "href", "a\"b"},
        AttrCase{"Unquoted", " href=a'b>c d", "href", "a'b>c"},
        AttrCase{"NameInCapitals", " HREF=x", "href", "x"},
        AttrCase{"BlanksAroundTheEquals", " href \t=\n 'x'", "href", "x"},
        AttrCase{"FirstOneCounts", " href=a href=b", "href", "a"},
        AttrCase{"NoEqualsGivesEmpty", " href rel=icon", "href", ""},
        AttrCase{"EqualsAtTheEnd", " href= ", "href", ""},
        AttrCase{"StraySlashesAndEquals", " / = / href=x /", "href", "x"},
        AttrCase{"UnclosedQuote", " href='abc", "href", "abc"},
        AttrCase{"VerticalTabIsNotSpace", " a=1\vhref=x", "href", std::nullopt},
        AttrCase{"QuotedValueHidesLookalike", R"( title="href=no" href=yes)", "href", "yes"},
        AttrCase{"EntitiesDecoded", " href='&amp;quot;&#39;&apos;&#38;&amp;amp;&lt;'", "href", "\"''&&amp;&lt;"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ampersands are decoded before the quotes, so a decoded `&` can complete a later entity:
// `&amp;quot;` becomes `&quot;` and then a plain quote.
TEST(AttributeEntities, OnlyTheFiveAreDecodedInTheirOrder) {
  EXPECT_EQ(decode_attribute_entities("no ampersand"), "no ampersand");
  EXPECT_EQ(decode_attribute_entities("&amp;quot;"), "\"");
  // The `&` just produced is not joined with the `amp;` behind it for another round, so one level
  // of escaping remains.
  EXPECT_EQ(decode_attribute_entities("&amp;amp;"), "&amp;");
  // The numeric ampersand also goes before the apostrophe: `&#38;#39;` becomes `&#39;` and then
  // `'`.
  EXPECT_EQ(decode_attribute_entities("&#38;#39;"), "'");
  EXPECT_EQ(decode_attribute_entities("&quot;amp;"), "\"amp;");
  // Matching is exact, so other names, the hexadecimal form and capitals stay as written.
  EXPECT_EQ(decode_attribute_entities("&nbsp;&#x26;&AMP;"), "&nbsp;&#x26;&AMP;");
}

}  // namespace
}  // namespace zarvi::web_access
