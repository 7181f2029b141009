#include "output/ChunkClassifier.h"

#include <exception>
#include <new>

#include "base/Errors.h"
#include "base/TextCodec.h"
#include "classify/DomainLines.h"
#include "classify/Run.h"
#include "classify/Sorting.h"
#include "output/SortedLists.h"

namespace corvantis {

void ChunkOutput::ClearRecords() {
    Categories.clear();
    Text.clear();
    for (std::string& list : ListTexts) list.clear();
    for (SortRecords& list : ListRecords) list.clear();
    Error = nullptr;
}

void ChunkOutput::Clear() {
    ClearRecords();
    EndOffset = 0;
    Part = 0;
    Note.reset();
}

void ClassifyChunk(std::string_view chunk, const ChunkContext& context, ChunkOutput& out) {
    DomainLineParts parts;
    DomainMatch match;
    std::string converted;
    RecordFormatter records(context.Format, context.Words, static_cast<bool>(context.Reading));
    std::string reading;
    // Line ends are ASCII, so a valid chunk means every line is valid: the
    // per-line check is needed only for chunks that hold a stray byte.
    const bool chunkIsUtf8 = IsValidUtf8(chunk);
    try {
        ForEachDomainListLine(chunk, [&](std::string_view line) {
            if (!chunkIsUtf8) line = DecodeLine(line, converted);
            if (!ClassifyLine(line, context.Settings, context.Dictionaries, parts, match)) return;
            if (context.Reading) {
                reading.clear();
                context.Reading(match.Line.substr(0, match.Line.find('.')), reading);
            }
            if (context.Form == OutputForm::StreamLines) {
                records.AppendStreamRecord(out.Text, match, reading);
            } else if (context.Form == OutputForm::ListTexts) {
                records.AppendListLine(out.ListTexts[static_cast<int>(match.Category)], match,
                                       reading);
            } else {
                // The key is made here, on the worker, in parallel with the
                // classification, rather than later in one sorting pass.
                thread_local SortKeyMaker keys;
                records.AppendListSortRecord(out.ListRecords[static_cast<int>(match.Category)],
                                             keys, match, reading);
            }
            out.Categories.push_back(match.Category);
        });
    } catch (...) {
        out.Error = std::current_exception();
    }
}

ChunkWork<ChunkOutput> ChunkClassifier(const ChunkContext& context) {
    return [&context](std::string_view chunk, ChunkOutput& out) {
        ClassifyChunk(chunk, context, out);
    };
}

}  // namespace corvantis
