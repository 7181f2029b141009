#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/Errors.h"
#include "input/ZoneDomainExtractor.h"
#include "tests/support/ZoneExtraction.h"

namespace corvantis {
namespace {

using test::ExtractZone;
using test::ZoneExtraction;

void ExpectExtracted(const ZoneExtraction& got, std::string_view out, std::uint64_t skippedLines,
                     std::uint64_t skippedNames) {
    EXPECT_EQ(got.Error, "");
    EXPECT_EQ(got.Out, out);
    EXPECT_EQ(got.Report.LinesSkipped, skippedLines);
    EXPECT_EQ(got.Report.NamesSkipped, skippedNames);
}

constexpr std::string_view kComSoa =
    "com.\t900\tin\tsoa\ta.gtld-servers.net. nstld.verisign-grs.com. 1 1800 900 604800 86400\n";

struct Case {
    const char* name;
    std::string zone;
    std::string out;
    std::uint64_t skippedLines = 0;
    std::uint64_t skippedNames = 0;
};

void RunCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        ExpectExtracted(ExtractZone(c->zone, c->zone.size() + 1), c->out, c->skippedLines,
                        c->skippedNames);
        SCOPED_TRACE("one byte at a time");
        ExpectExtracted(ExtractZone(c->zone, 1), c->out, c->skippedLines, c->skippedNames);
    }
}

TEST(ZoneDomainExtractorTest, FindsDelegations) {
    const std::string soa(kComSoa);
    const Case cases[] = {
        {"a TLD zone as registries publish it",
         "$TTL 900\n" + soa +
             "com.\t172800\tin\tns\ta.gtld-servers.net.\n"
             "example.com.\t172800\tin\tns\tns1.example.net.\n"
             "example.com.\t172800\tin\tns\tns2.example.net.\n"
             "example.com.\t86400\tin\tds\t12345 8 2 49FD46E6C4B45C55D4AC\n"
             "ns1.example.com.\t172800\tin\ta\t192.0.2.1\n"
             "other.com.\t172800\tin\tns\tns1.other.com.\n"
             "ns1.other.com.\t172800\tin\ta\t192.0.2.2\n"
             "ns1.other.com.\t172800\tin\taaaa\t2001:db8::1\n",
         "example.com\nother.com\n"},
        {"a delegation is emitted at its first NS record",
         soa + "x.com. DS 1 8 2 AB\nx.com. NS a.\nx.com. NS b.\n", "x.com\n"},
        {"relative names and @ under $ORIGIN",
         "$ORIGIN com.\n@ IN SOA a. b. 1 2 3 4 5\n@ NS a.\nexample NS ns1\nexample NS ns2.\n",
         "example.com\n"},
        {"a blank owner is the previous owner",
         soa + "example.com. DS 1 8 2 AB\n\tNS ns1.\n  NS ns2.\n", "example.com\n"},
        {"comments and blank lines",
         "; zone\n\n$ORIGIN com. ; the TLD\nexample NS ns1. ; first\n   \n  ; indented\n",
         "example.com\n"},
        {"a multi-line SOA sets the origin",
         "net.  IN  SOA  a.example. hostmaster.example. (\n"
         "        2024010101 ; serial\n"
         "        1800 900   ; refresh, retry\n"
         "        604800\n"
         "        86400 )    ; minimum\n"
         "example.net. NS ns1.example.\n",
         "example.net\n"},
        {"parentheses carry an NS record over lines", soa + "a.com. IN (\n NS\n x. )\n", "a.com\n"},
        {"TTL and class in either order",
         soa + "a.com. IN 3600 NS x.\nb.com. 1h30m IN NS x.\nc.com. CLASS1 NS x.\nd.com. NS x.\n"
               "e.com. 2W ch ns x.\n",
         "a.com\nb.com\nc.com\nd.com\ne.com\n"},
        {"type names in any case and by number",
         soa + "a.com. In Ns x.\nb.com. TYPE2 x.\nc.com. type2 \\# 3 017800\n",
         "a.com\nb.com\nc.com\n"},
        {"apex, deeper names and other types are passed over",
         soa + "com. NS a.\na.b.com. NS x.\nb.com. A 192.0.2.1\nb.com. TXT \"x\"\n", ""},
        {"names compare in any case and print as written",
         "$ORIGIN COM.\nExample.com. NS x.\nEXAMPLE NS y.\nother NS z.\n",
         "Example.com\nother.COM\n"},
        {"escapes are decoded", soa + "ex\\097mple.com. NS x.\n\\(paren\\).com. NS x.\n",
         "example.com\n(paren).com\n"},
        {"owners no list line can hold are counted apart",
         soa + "a\\.b.com. NS x.\n\\000.com. NS x.\na\\ b.com. NS x.\n\\009.com. NS x.\n", "", 0,
         4},
        {"quoted text hides comments and parentheses",
         soa + "a.com. TXT \"semi ; colon ( \\\" paren\"\nb.com. NS x.\n", "b.com\n"},
        {"CR LF line ends", "$ORIGIN com.\r\nexample NS ns1.\r\n", "example.com\n"},
        {"the last line has no line end", "$ORIGIN com.\nexample NS ns1.", "example.com\n"},
        {"an SOA sets the zone over $ORIGIN",
         "$ORIGIN example.com.\n" + soa + "www NS x.\nsub.com. NS y.\n", "sub.com\n"},
        {"before any SOA the zone is the current $ORIGIN",
         "$ORIGIN net.\na NS x.\n$ORIGIN org.\nb NS y.\n", "a.net\nb.org\n"},
        {"a relative owner is read again under a new $ORIGIN",
         "$ORIGIN com.\nexample NS a.\n$ORIGIN net.\nexample NS b.\n",
         "example.com\nexample.net\n"},
        {"a later SOA starts another zone",
         soa + "a.com. NS x.\nnet. SOA a. b. 1 2 3 4 5\nb.net. NS y.\nc.com. NS z.\n",
         "a.com\nb.net\n"},
        {"the root zone", ". SOA a. b. 1 2 3 4 5\n. NS a.root.\ncom. NS a.gtld.\n", "com\n"},
        {"unknown types are no mistake",
         soa + "a.com. FOO bar\nb.com. TYPE65280 \\# 0\nc.com. NS x.\n", "c.com\n"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

TEST(ZoneDomainExtractorTest, SkipsAndCountsMalformedEntries) {
    const std::string soa(kComSoa);
    const std::string label64(64, 'a');
    const Case cases[] = {
        {"records without a type", soa + "a.com.\nb.com. 3600 IN\nc.com. NS x.\n", "c.com\n", 2},
        {"NS records without a name", soa + "a.com. NS\nb.com. IN NS ; nothing\n", "", 2},
        {"an NS record with two names", soa + "a.com. NS x. y.\n", "", 1},
        {"a TTL with a typo", soa + "a.com. 17280O IN NS x.\n", "", 1},
        {"a second class", soa + "a.com. IN IN NS x.\n", "", 1},
        {"a second TTL", soa + "a.com. 1 2 NS x.\nb.com. 1 IN 2 NS x.\nc.com. 1h in 2 ns x.\n", "",
         3},
        {"a quoted type", soa + "a.com. \"NS\" x.\n", "", 1},
        {"a record that lost its owner", soa + "NS ns1.example.net.\n", "", 1},
        {"a blank owner before any owner", "$ORIGIN com.\n\tNS ns1.\nexample NS ns1.\n",
         "example.com\n", 1},
        {"a blank owner after an invalid owner", soa + "a..com. NS x.\n\tNS y.\nb.com. NS z.\n",
         "b.com\n", 2},
        {"invalid owners",
         soa + label64 + ".com. NS x.\na\\12.com. NS x.\na\\256.com. NS x.\n\"q\".com. NS x.\n", "",
         4},
        {"a backslash ending the line", soa + "a.com. NS x\\\nb.com. NS y.\n", "b.com\n", 1},
        {"$ORIGIN without one valid name",
         "$ORIGIN\n$ORIGIN a. b.\n$ORIGIN a..b.\n$ORIGIN \"com.\"\n$ORIGIN com.\nx NS y.\n",
         "x.com\n", 4},
        {"$TTL without one valid TTL", soa + "$TTL\n$TTL 1x\n$TTL 1 2\n$TTL 3600\n", "", 3},
        {"directives that are not followed",
         soa + "$INCLUDE other.zone\n$GENERATE 1-9 h$ A 192.0.2.$\n$FOO\n$\n", "", 4},
        {"an SOA without its seven fields", "$ORIGIN com.\ncom. SOA a. b. 1 2 3\nx NS y.\n",
         "x.com\n", 1},
        {"a ) without (", soa + "a.com. NS x. )\nb.com. NS y.\n", "b.com\n", 1},
        {"a ( opening the line", soa + "( a.com. NS x. )\nb.com. NS y.\n", "b.com\n", 1},
        {"a ( still open at the end", soa + "b.com. NS y.\na.com. NS ( x.\n  c.com.\n", "b.com\n",
         2},
        {"an entry of several lines counts each",
         soa + "a.com. NS (\n x.\n y. )\nb.com. ( NS\n z.\n\n w. ) ; two names\n", "", 7},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// A quote or a "(" left open must not swallow the records after it.
TEST(ZoneDomainExtractorTest, AnEntryLeftOpenEndsWhereTheZoneGoesOn) {
    const std::string soa(kComSoa);
    const std::string after = "b.com. NS x.\nc.com. NS x.\n";
    const std::string indented = std::string(ZoneDomainExtractor::kMaxEntryLines - 1, ' ');
    std::string longEntry = "a.com. TXT (\n";
    for (std::uint64_t i = 2; i < ZoneDomainExtractor::kMaxEntryLines; ++i)
        longEntry += "  \"x\"\n";
    const Case cases[] = {
        {"a quote not closed on its line", soa + "a.com. TXT \"open\n" + after, "b.com\nc.com\n",
         1},
        {"a quote not closed inside parentheses", soa + "a.com. TXT ( \"open\n \"y\" )\n" + after,
         "b.com\nc.com\n", 2},
        {"an unquoted ( in text", soa + "info IN TXT smiley:-(\n" + after, "b.com\nc.com\n", 1},
        {"a ( before indented lines", soa + "a.com. TXT ( \"x\"\n  \"y\"\n\n  \"z\"\n" + after,
         "b.com\nc.com\n", 4},
        {"a $ line while ( is open", soa + "a.com. TXT (\n$TTL 3600\nb.com. NS x.\n", "b.com\n", 1},
        {"an SOA's numbers in column 1 continue it",
         "$ORIGIN com.\n@ SOA a. b. (\n1 1800\n900 604800 86400 )\nx NS y.\n", "x.com\n", 0},
        {"base64 in column 1 continues a key",
         soa + "a.com. DNSKEY 257 3 8 (\nAwEAAb+x\nAwEAAc== )\n" + after, "b.com\nc.com\n", 0},
        {"an entry of the most lines allowed", soa + longEntry + "  \"x\" )\n" + after,
         "b.com\nc.com\n", 0},
        {"an entry of one line more", soa + longEntry + "  \"x\"\n  \"x\" )\n" + after,
         "b.com\nc.com\n", ZoneDomainExtractor::kMaxEntryLines + 1},
    };
    RunCases(std::begin(cases), std::end(cases));

    const ZoneExtraction open = ExtractZone(
        "$ORIGIN com.\na TXT (\nb NS x.\nc TXT \"q\" (\n\n  d\ne NS x.\nf NS ( x.\n", 1);
    EXPECT_EQ(open.Out, "b.com\ne.com\n");
    EXPECT_EQ(open.Report.OpenEntryLines, (std::vector<std::uint64_t>{2, 4, 8}));
    EXPECT_EQ(open.Report.OpenEntries, 3u);
    EXPECT_EQ(open.Report.LinesSkipped, 5u);
}

TEST(ZoneDomainExtractorTest, EachDelegationOncePerZone) {
    const std::string soa(kComSoa);
    const Case cases[] = {
        {"an owner group broken by glue",
         soa + "a.com. NS x.\nns1.a.com. A 192.0.2.1\na.com. NS y.\n", "a.com\n"},
        {"the same name in another case",
         "$ORIGIN com.\n@ SOA a. b. 1 2 3 4 5\nalpha NS x.\nAlpha NS y.\nns.alpha A 192.0.2.1\n"
         "ALPHA.com. NS z.\nbeta NS x.\nalpha NS w.\n",
         "alpha.com\nbeta.com\n"},
        {"an unsorted zone",
         soa + "b.com. NS x.\na.com. NS x.\nc.com. NS x.\nb.com. NS y.\n"
               "a.com. NS y.\n",
         "b.com\na.com\nc.com\n"},
        {"sorted as text, where - sorts before the dot",
         soa + "a-b.com. NS x.\na.com. NS x.\na.com. NS y.\nab.com. NS x.\n",
         "a-b.com\na.com\nab.com\n"},
        {"a repeated owner that is no plain name",
         soa + "a\\.b.com. NS x.\nx.a\\.b.com. A 192.0.2.1\n"
               "a\\.b.com. NS y.\n",
         "", 0, 1},
        {"a zone and another",
         soa + "a.com. NS x.\nnet. SOA a. b. 1 2 3 4 5\na.net. NS x.\n" + soa + "a.com. NS y.\n",
         "a.com\na.net\n"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// Past kRememberedWhileSorted names a sorted zone keeps only the last; a
// zone that goes out of order after that says from where it may repeat.
TEST(ZoneDomainExtractorTest, ALongSortedZoneKeepsNoNames) {
    std::string zone(kComSoa);
    const std::size_t names = ZoneRepeats::kRememberedWhileSorted + 10;
    const auto name = [](std::size_t i) {
        char text[16];
        std::snprintf(text, sizeof text, "n%07zu", i);
        return std::string(text);
    };
    std::string expected;
    for (std::size_t i = 0; i < names; ++i) {
        zone += name(i) + ".com. NS a.\n" + name(i) + ".com. NS b.\n";
        expected += name(i) + ".com\n";
    }
    // Compared whole: a diff of this size would take gtest long.
    const auto firstDifference = [](const std::string& a, const std::string& b) {
        const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        return a.substr(at.first - a.begin(), 40) + " | " + b.substr(at.second - b.begin(), 40);
    };
    const ZoneExtraction whole = ExtractZone(zone, 65536);
    EXPECT_TRUE(whole.Out == expected) << firstDifference(whole.Out, expected);

    // Out of order now: n0000001 comes again (counted again, the early
    // names being forgotten), then m and the last sorted name come again
    // (counted once).
    const std::uint64_t disorderLine = 2 * names + 2;
    zone +=
        name(1) + ".com. NS a.\nm.com. NS a.\n" + name(names - 1) + ".com. NS a.\nm.com. NS b.\n";
    expected += name(1) + ".com\nm.com\n";
    ZoneDomainExtractor extractor;
    std::string out;
    extractor.Feed(zone, out);
    extractor.Finish(out);
    EXPECT_TRUE(out == expected) << firstDifference(out, expected);
    EXPECT_EQ(extractor.Report().RepeatsUncertainFrom, disorderLine);
}

TEST(ZoneDomainExtractorTest, NamesOrderedAsRegistriesSortThem) {
    const auto wire = [](std::string_view dotted) {
        ZoneName name;
        bool relative;
        EXPECT_TRUE(ParseZoneName(dotted, nullptr, name, relative)) << dotted;
        return name.wire;
    };
    const struct {
        const char* a;
        const char* b;
        bool canonical;
        bool text;
    } cases[] = {
        {"a.com.", "b.com.", true, true},
        {"b.com.", "a.net.", true, false},
        {"a.com.", "a-b.com.", true, false},
        {"a-b.com.", "a.com.", false, true},
        {"a.com.", "ab.com.", true, true},
        {"z.a.com.", "b.com.", true, false},
        {"com.", "a.com.", true, false},
        {"a.com.", "a.com.", false, false},
        // Bytes past ASCII come after every letter, as unsigned bytes do.
        {"z.com.", "\xC3\xA9.com.", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(CanonicalLess(wire(c.a), wire(c.b)), c.canonical);
        EXPECT_EQ(TextLess(wire(c.a), wire(c.b)), c.text);
    }
}

TEST(ZoneDomainExtractorTest, ByteOrderMarkWildcardsAndTheRoot) {
    const std::string soa(kComSoa);
    const Case cases[] = {
        {"a byte-order mark opening the zone", "\xEF\xBB\xBF" + soa + "a.com. NS x.\n", "a.com\n"},
        {"a byte-order mark before $ORIGIN", "\xEF\xBB\xBF$ORIGIN com.\na NS x.\n", "a.com\n"},
        {"a wildcard", soa + "*.com. NS x.\n*.com. NS y.\nb.com. NS x.\n", "b.com\n", 0, 1},
        {"a wildcard deeper down", soa + "*.a.com. NS x.\n", ""},
    };
    RunCases(std::begin(cases), std::end(cases));

    const ZoneExtraction root = ExtractZone(
        ". SOA a. b. 1 2 3 4 5\n. NS a.\ncom. NS x.\nnet. NS x.\n"
        "com. NS y.\n",
        1);
    EXPECT_EQ(root.Out, "com\nnet\n");
    EXPECT_EQ(root.Report.TopLevelDelegations, 2u);
    EXPECT_EQ(ExtractZone(soa + "a.com. NS x.\n", 1).Report.TopLevelDelegations, 0u);
}

TEST(ZoneDomainExtractorTest, AnOriginGivenFromOutside) {
    const struct {
        const char* name;
        std::string_view origin;
        std::string_view zone;
        std::string_view out;
        std::string_view error;
    } cases[] = {
        {"a server's zone file", "com", "@ SOA a. b. 1 2 3 4 5\nx NS y.\n", "x.com\n", ""},
        {"with its final dot", "com.", "@ SOA a. b. 1 2 3 4 5\nx NS y.\n", "x.com\n", ""},
        {"$ORIGIN goes over it", "org", "$ORIGIN com.\nx NS y.\n", "x.com\n", ""},
        {"the root", ".", "com NS a.\n", "com\n", ""},
        {"no valid name", "a..b", "x NS y.\n", "", "Not a valid zone origin: a..b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoneExtraction got = ExtractZone(c.zone, 1, c.origin);
        EXPECT_EQ(got.Out, c.out);
        EXPECT_EQ(got.Error, c.error);
    }
}

TEST(ZoneDomainExtractorTest, ZoneWithoutOriginIsAnError) {
    const struct {
        const char* name;
        std::string_view zone;
    } cases[] = {
        {"an NS record first", "example.com. NS ns1.\n"},
        {"a relative owner first", "example A 192.0.2.1\n"},
        {"@ first", "@ A 192.0.2.1\n"},
        {"a relative $ORIGIN first", "$ORIGIN com\n"},
        {"nothing at all", ""},
        {"no record needs one, but none is given", "a.com. A 192.0.2.1\n; end\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            ExtractZone(c.zone, 1).Error,
            "Zone has no origin: neither an SOA record nor a $ORIGIN line comes before its names; "
            "give it with --origin NAME");
    }
}

TEST(ZoneDomainExtractorTest, AnySplitGivesTheSameResult) {
    const std::string zone =
        "$TTL 1h\r\n"
        "$ORIGIN com.\n"
        "@ IN SOA a.gtld-servers.net. nstld.verisign-grs.com. ( 1 ; serial\n"
        "  1800 900 604800 86400 )\n"
        "example 172800 IN NS ns1.example.net.\n"
        "\tNS ns2.example.net. ; second\n"
        "example DS 1 8 2 AB\n"
        "txt TXT \"\" \"a ( b\n c ; \\\" d\" e\n"
        "ex\\097mple2 NS x.\n"
        "a\\.b NS x.\n"
        "bad..name NS x.\n"
        "deep.er NS x.\n"
        "paren NS (\n x. )\n"
        "$INCLUDE nothing\n"
        "last.com. NS x.";
    const ZoneExtraction whole = ExtractZone(zone, zone.size());
    ExpectExtracted(whole, "example.com\nexample2.com\nparen.com\nlast.com\n", 3, 1);
    for (std::size_t feedSize = 1; feedSize < zone.size(); ++feedSize) {
        SCOPED_TRACE("feeds of " + std::to_string(feedSize));
        EXPECT_EQ(ExtractZone(zone, feedSize), whole);
    }
}

// The path for plain record lines against the full tokenizer alone, over
// lines that look plain and are not, or are plain at the edges of what
// that path reads (16-byte steps, the 128 bytes whose blanks it marks).
TEST(ZoneDomainExtractorTest, ThePlainLinePathReadsAsTheTokenizer) {
    const std::string label63(63, 'q');
    const std::string longNs = "n." + std::string(100, 'x') + ".net.";
    const std::string zones[] = {
        // escapes, quotes, parentheses, comments
        "ex\\097mple.com.\t172800\tin\tns\tx.\na\\.b.com. NS x.\n"
        "c.com. NS x\\.y.\nd.com. NS x.\\\n",
        "q.com. 1 in txt \"a b\"\n\"q\".com. NS x.\nr.com. NS \"x.\"\ns.com. TXT \"open\n",
        "p.com. NS ( x. )\np2.com. ( NS x. )\n) p3.com. NS x.\np4.com. A 192.0.2.1 )\n",
        "a.com. NS x. ; note\na.com.;x NS y.\n; a.com. NS x.\nb.com. A 1 ;\n",
        "a.com. TXT (\nb.com. NS x.\nc.com. NS ( y.\n",
        // directives
        "$ORIGIN com.\nx NS y.\n$TTL 1\nz NS y.\n$INCLUDE f\nw NS y.\n"
        "$origin net.\n@ NS x.\nv NS y.\n",
        "a$b.com. NS x.\n$ NS x.\n$TTL\n",
        // blanks, tabs, CR
        "a.com.\t\t172800 \t in\tNS\tx.\r\nb.com. NS x.\r\r\nc.com. NS x. \r\nd.com.\rNS x.\n",
        "\tNS x.\na.com. NS x.\n\tNS y.\n   \n\t; c\n \t\n\r\n",
        // NUL bytes
        std::string("a\0b.com. NS x.\nc.com. NS x\0y.\nd.com. N\0S x.\n\0 NS x.\n", 49),
        // malformed fields
        "a.com. NS\na.com. NS x. y.\nb.com. 1 2 NS x.\nc.com. IN IN NS x.\nd.com.\ne..com. NS x.\n",
        "f.com. 1x NS x.\ng.com. in 5 ns x.\nh.com. 99999999999 NS x.\n"
        "i.com. ns.x NS x.\nj.com. A\n",
        "k.com. 1h30m NS x.\nl.com. 1w2d IN NS x.\nm.com. CLASS1 NS x.\nn.com. CLASS NS x.\n",
        // case, generic types, rdata
        "A.COM. IN NS X.\nB.com. TYPE2 x.\nc.com. type6 a. b. 1 2 3 4 5\nd.com. TYPE99999 x\n",
        "a.com. NS \\# 3 abcdef\nb.com. TYPE2 \\# 1 00\nc.com. NS \\#\n",
        "a.com. NS x.\nA.com. NS y.\na.COM. DS 1 8 2 AB\nb.com. DS 1\nb.com. NS x.\n",
        // names
        "*.com. NS x.\na.b.com. NS x.\ncom. NS x.\n" + label63 + ".com. NS x.\n" + label63 +
            "q.com. NS x.\n@ NS x.\nrel NS x.\n",
        // lengths about 16, 64 and 128 bytes
        "abcdefgh.com. NS\nab.com. NS x.\nabcd.com. NS xy.\nabcde.com. NS xy.\n",
        label63 + ".com. 172800 IN NS " + longNs + "\n" + label63 + ".com. NS " + label63 +
            ".net. extra\n",
        "a.com. DS 12345 8 2 " + std::string(64, 'F') + " " + std::string(64, 'E') + "\n",
        std::string(130, ' ') + "NS x.\na.com." + std::string(125, '\t') + "NS x.\n",
        "b.com. NS" + std::string(120, ' ') + "x." + std::string(10, ' ') + "\n",
        "c.com. NS x." + std::string(200, ' ') + "y.\n",
        label63 + "." + label63 + ".com. NS x.\n" + label63 + ".com. A 1 " + std::string(100, 'a') +
            ";\n",
        // the zone's first line, and its last without a line end
        "\xEF\xBB\xBF"
        "a.com. NS x.\nb.com. NS x.",
        "a.com. NS x.\nb.com. NS",
    };
    for (const std::string& body : zones) {
        for (const std::string& zone : {std::string(kComSoa) + body, body}) {
            for (const std::string_view origin : {"", "com"}) {
                SCOPED_TRACE(testing::Message()
                             << "zone " << testing::PrintToString(zone) << " origin " << origin);
                const ZoneExtraction plain = ExtractZone(
                    zone, zone.size() + 1, origin, ZoneRepeats::kRememberedWhileSorted, false);
                for (const std::size_t feed : {zone.size() + 1, std::size_t{1}, std::size_t{7}}) {
                    EXPECT_EQ(ExtractZone(zone, feed, origin), plain) << "feeds of " << feed;
                }
            }
        }
    }
}

// Each byte that decides how a line reads, put at each place of plain lines
// whose lengths straddle the plain line path's 16-byte steps and the 128
// bytes whose blanks it marks.
TEST(ZoneDomainExtractorTest, ThePlainLinePathSeesEachByteWhereverItStands) {
    const std::string bytes = std::string(" \t\r;()\"\\$", 9) + std::string(1, '\0');
    const std::size_t lengths[] = {12, 15, 16, 17, 31, 33, 64, 65, 70, 79, 127, 128, 129, 140};
    std::size_t differ = 0;
    for (const std::string_view tail : {" NS ns1.x.net.", " 1 IN DS 1 8 2 AB"}) {
        for (const std::size_t length : lengths) {
            if (length < tail.size() + 6) continue;
            // An owner as long as the length needs, in labels of 40 bytes.
            std::string owner(length - tail.size() - 5, 'a');
            for (std::size_t i = 39; i + 1 < owner.size(); i += 40) owner[i] = '.';
            const std::string line = owner + ".com." + std::string(tail);
            ASSERT_EQ(line.size(), length);
            for (std::size_t at = 0; at < length; ++at) {
                for (const char byte : bytes) {
                    std::string zone = std::string(kComSoa) + line + "\n";
                    zone[kComSoa.size() + at] = byte;
                    const ZoneExtraction plain = ExtractZone(
                        zone, zone.size() + 1, {}, ZoneRepeats::kRememberedWhileSorted, false);
                    const ZoneExtraction fast = ExtractZone(zone, zone.size() + 1);
                    if (fast != plain && differ++ < 5)
                        ADD_FAILURE() << testing::PrintToString(zone);
                }
            }
        }
    }
    EXPECT_EQ(differ, 0u);
}

TEST(ZoneDomainExtractorTest, LinesPastTheLengthLimitAreSkipped) {
    constexpr std::size_t kMax = ZoneDomainExtractor::kMaxLineLength;
    const auto txtLine = [](std::string_view owner, std::size_t length) {
        std::string line = std::string(owner) + " TXT ";
        line.append(length - line.size(), 'x');
        return line + "\n";
    };
    // The overlong line named an owner, which its blank-owner record needs.
    const std::string zone = "$ORIGIN com.\n" + txtLine("fits", kMax) + "\tNS x.\n" +
                             txtLine("long", kMax + 1) + "\tNS x.\nafter NS x.\n";
    for (const std::size_t feedSize : {std::size_t{4096}, std::size_t{1000003}, zone.size()}) {
        SCOPED_TRACE("feeds of " + std::to_string(feedSize));
        ExpectExtracted(ExtractZone(zone, feedSize), "fits.com\nafter.com\n", 2, 0);
    }
}

}  // namespace
}  // namespace corvantis
