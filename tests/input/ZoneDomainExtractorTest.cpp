#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Errors.h"
#include "input/ZoneDomainExtractor.h"

namespace corvantis {
namespace {

struct Extracted {
    std::string out;
    std::uint64_t skippedLines = 0;
    std::uint64_t skippedNames = 0;
};

// Extracts from zone fed in pieces of feedSize.
Extracted Extract(std::string_view zone, std::size_t feedSize) {
    ZoneDomainExtractor extractor;
    Extracted result;
    for (std::size_t at = 0; at < zone.size(); at += feedSize) {
        extractor.Feed(zone.substr(at, feedSize), result.out);
    }
    extractor.Finish(result.out);
    result.skippedLines = extractor.SkippedLines();
    result.skippedNames = extractor.SkippedNames();
    return result;
}

void ExpectExtracted(const Extracted& got, std::string_view out, std::uint64_t skippedLines,
                     std::uint64_t skippedNames) {
    EXPECT_EQ(got.out, out);
    EXPECT_EQ(got.skippedLines, skippedLines);
    EXPECT_EQ(got.skippedNames, skippedNames);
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
        ExpectExtracted(Extract(c->zone, c->zone.size() + 1), c->out, c->skippedLines,
                        c->skippedNames);
        SCOPED_TRACE("one byte at a time");
        ExpectExtracted(Extract(c->zone, 1), c->out, c->skippedLines, c->skippedNames);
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
        {"an owner that comes back starts a new run",
         soa + "a.com. NS x.\nb.com. NS x.\na.com. NS y.\n", "a.com\nb.com\na.com\n"},
        {"a run is emitted at its first NS record",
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
        {"quoted text runs over line ends",
         soa + "a.com. TXT \"one\nb.com. NS x.\nstill text\"\nc.com. NS x.\n", "c.com\n"},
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
        {"a ( still open at the end", soa + "b.com. NS y.\na.com. NS ( x.\nc.com. NS z.\n",
         "b.com\n", 1},
        {"a quote still open at the end", soa + "b.com. NS y.\na.com. TXT \"open\nc.com. NS z.\n",
         "b.com\n", 1},
    };
    RunCases(std::begin(cases), std::end(cases));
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
        try {
            Extract(c.zone, 1);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "Zone has no origin: no SOA record and no $ORIGIN");
        }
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
    const Extracted whole = Extract(zone, zone.size());
    ExpectExtracted(whole, "example.com\nexample2.com\nparen.com\nlast.com\n", 2, 1);
    for (std::size_t feedSize = 1; feedSize < zone.size(); ++feedSize) {
        SCOPED_TRACE("feeds of " + std::to_string(feedSize));
        ExpectExtracted(Extract(zone, feedSize), whole.out, whole.skippedLines, whole.skippedNames);
    }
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
        ExpectExtracted(Extract(zone, feedSize), "fits.com\nafter.com\n", 2, 0);
    }
}

}  // namespace
}  // namespace corvantis
