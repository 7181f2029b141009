#include "ChunkClassifier.h"

#include <exception>
#include <new>

#include "ClassificationResult.h"
#include "DomainLines.h"
#include "Errors.h"
#include "Run.h"
#include "SortedLists.h"
#include "Sorting.h"
#include "TextCodec.h"

namespace corvantis {

std::string_view CategoryName(DomainCategory category) {
    switch (category) {
        case DomainCategory::OneWord:
            return "OneWord";
        case DomainCategory::TwoWord:
            return "TwoWord";
        case DomainCategory::ThreeWord:
            return "ThreeWord";
        case DomainCategory::TwoWordHyphen:
            return "TwoWordHyphen";
        case DomainCategory::ThreeWordHyphen:
            return "ThreeWordHyphen";
        case DomainCategory::Other:
            return "Other";
    }
    return "Other";
}

void ClassifyChunk(std::string_view chunk, const ChunkContext& context, ChunkOutput& out) {
    DomainLineParts parts;
    DomainMatch match;
    std::string converted;
    std::string resultLine;
    // Line ends are ASCII, so a valid chunk means every line is valid: the
    // per-line check is needed only for chunks that hold a stray byte.
    const bool chunkIsUtf8 = IsValidUtf8(chunk);
    try {
        ForEachDomainListLine(chunk, [&](std::string_view line) {
            if (!chunkIsUtf8 && !IsValidUtf8(line)) {
                converted = Windows1252ToUtf8(line);
                line = converted;
            }
            if (!ClassifyLine(line, context.Settings, context.Wordlists, parts, match)) return;
            if (context.Form == OutputForm::StreamLines) {
                out.Text += CategoryName(match.Category);
                out.Text += '\t';
                AppendResultLine(out.Text, match);
                out.Text += '\n';
            } else if (context.Form == OutputForm::ListTexts) {
                std::string& list = out.ListTexts[static_cast<int>(match.Category)];
                AppendResultLine(list, match);
                list += '\n';
            } else {
                // The key is made here, on the worker, in parallel with the
                // classification, rather than later in one sorting pass.
                thread_local SortKeyMaker keys;
                resultLine.clear();
                AppendResultLine(resultLine, match);
                AppendSortRecord(out.ListTexts[static_cast<int>(match.Category)], keys, resultLine);
            }
            out.Categories.push_back(match.Category);
        });
    } catch (...) {
        out.Error = std::current_exception();
    }
}

}  // namespace corvantis
