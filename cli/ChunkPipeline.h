#pragma once
// Classifies a domain list chunk by chunk on worker threads and hands the
// outputs back in input order, so that the result is the same whatever the
// number of threads.
//
// With jobs > 1 a reader thread fills a queue that `jobs` workers drain,
// while the calling thread consumes the outputs in order. At most
// 2 * jobs + 2 chunks are between reading and consuming at any time, so
// memory stays bounded however long the input is, and a slow consumer (a
// full pipe on standard output) holds the reader back. With jobs == 1 all
// of it happens on the calling thread, one chunk after the other.

#include <functional>

#include "ChunkClassifier.h"

namespace corvantis {

class DomainListReader;

// Called in input order on the calling thread. A chunk whose Error is set is
// the last one handed over. A consumer that throws stops the pipeline; the
// exception propagates from RunChunkPipeline once every thread has ended.
using ChunkConsumer = std::function<void(ChunkOutput&)>;

// A read error reaches the consumer as the Error of a chunk without lines,
// after all chunks read before it.
void RunChunkPipeline(DomainListReader& reader, const ChunkContext& context, int jobs,
                      const ChunkConsumer& consume);

}  // namespace corvantis
