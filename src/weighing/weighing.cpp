#include "weighing/weighing.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "common/ordered_jobs.hpp"
#include "spectrum/table_file.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick {
namespace {

// Records of one block when the caller's records are copied in: enough
// that a block's job costs little beside its points, few enough that the
// blocks in flight (their copies, texts and points) stay at a few MB.
constexpr std::size_t kFeedBlockRecords = std::size_t{1} << 14;

// A text that the line formats write into straight, block after block: room
// for one more record is made before each, and the storage stays for the
// next block, so that a stream of blocks neither copies nor faults in pages
// once the first blocks have set its size.
class TextBuffer {
public:
    // Room for one record (kMaxRecordLength bytes) at the end of the text.
    char* room() {
        if (capacity_ - size_ < kMaxRecordLength) {
            grow();
        }
        return data_.get() + size_;
    }
    // Appends the first `length` bytes of the room.
    void added(std::size_t length) { size_ += length; }
    std::string_view text() const { return {data_.get(), size_}; }
    void clear() { size_ = 0; }

private:
    void grow() {
        const std::size_t capacity = std::max(2 * capacity_, size_ + (std::size_t{1} << 16));
        std::unique_ptr<char[]> data = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) {
            std::memcpy(data.get(), data_.get(), size_);
        }
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// What one block holds for one curve: the texts of its weighted spectrum
// and weights, and the points for the sums that are made in input order.
struct CurveBlock {
    TextBuffer spectrum;
    TextBuffer weights;
    std::vector<double> writtenHz;   // kept for the band levels and the plot
    std::vector<double> writtenRms;  // the weighted magnitudes written
    std::vector<double> gainHz;      // kept for the plot
    std::vector<double> gain;
    WeighingSummary summary;
    bool weighed = false;  // false: the pass of the curve ended in an earlier block

    void clear() {
        spectrum.clear();
        weights.clear();
        writtenHz.clear();
        writtenRms.clear();
        gainHz.clear();
        gain.clear();
        weighed = false;
    }
};

// One curve's pass through the blocks.
struct CurveState {
    const WeightingCurve* curve = nullptr;
    CurveSinks sinks;
    std::unique_ptr<ThirdOctaveBandSums> bands;
    // Blocks from this one on are not weighed: an earlier one ended the pass.
    std::atomic<std::uint64_t> endBlock{std::numeric_limits<std::uint64_t>::max()};
    // In input order, by the block writer alone:
    bool ended = false;      // the pass ended (above the upper limit, at the sanity check or by overflow)
    bool overflows = false;  // the sum of squares went beyond the range of doubles
    double sumOfSquares = 0.0;
    std::uint64_t weighted = 0;
    std::optional<ExcessiveWeight> excess;
    PlotPoints plot;
};

// Formats the points of one block for one curve into the block: the pass's
// visitor (see WeighingVisitor).
class BlockWriter {
public:
    BlockWriter(const LineWriter& lines, CurveBlock& part, const CurveState& state)
        : lines_(lines),
          part_(part),
          spectrum_(state.sinks.spectrum != nullptr),
          weights_(state.sinks.weights != nullptr),
          keepsHz_(state.bands != nullptr || state.sinks.plotPoints),
          keepsGains_(state.sinks.plotPoints) {}

    void weighted(std::size_t /*index*/, double freq, double weight) {
        if (weights_) {
            char* line = part_.weights.room();
            part_.weights.added(lines_.weightLine(line, freq, weight));
        }
        if (keepsGains_) {
            part_.gainHz.push_back(freq);
            part_.gain.push_back(weight);
        }
    }
    void written(std::size_t /*index*/, double freq, double magnitude) {
        if (spectrum_) {
            char* line = part_.spectrum.room();
            part_.spectrum.added(lines_.spectrumLine(line, freq, magnitude));
        }
        part_.writtenRms.push_back(magnitude);
        if (keepsHz_) {
            part_.writtenHz.push_back(freq);
        }
    }

private:
    const LineWriter& lines_;
    CurveBlock& part_;
    bool spectrum_;
    bool weights_;
    bool keepsHz_;
    bool keepsGains_;
};

}  // namespace

// The blocks of a pass, the curves' states and the jobs that weigh the
// blocks: each block is weighed and formatted by every curve on any thread,
// then written and summed in input order.
class WeighingPass::Blocks {
public:
    explicit Blocks(const WeighRequest& request)
        : lines_(request.format),
          converts_(convertsMagnitudes(request.units)),
          factor_(unitFactor(request.units)),
          blocks_(request.threads > 1 ? request.threads + 2 : 1) {
        if (request.threads > 1) {
            jobs_.emplace(request.threads, blocks_.size());
        }
        for (const CurveRequest& asked : request.curves) {
            auto state = std::make_unique<CurveState>();
            state->curve = asked.curve;
            state->sinks = asked.sinks;
            if (asked.sinks.bands != nullptr) {
                state->bands = std::make_unique<ThirdOctaveBandSums>();
            }
            lines_.writeHeaders(asked.sinks.spectrum, asked.sinks.weights);
            curves_.push_back(std::move(state));
        }
        // One curve without band levels needs the magnitudes no more once
        // they are weighed: they are weighed in place.
        weighInPlace_ = curves_.size() == 1 && !curves_.front()->bands;
        for (Block& block : blocks_) {
            block.curves.resize(curves_.size());
        }
    }

    // On the feeding thread: fills the block that is free next, then has it
    // weighed (by a worker, or here at once with no threads asked for) and
    // written in order.
    void take(std::vector<double>& freq, std::vector<double>& amp) {
        if (!jobs_) {
            Block& block = blocks_.front();
            fill(block, freq, amp);
            block.sequence = issued_++;
            if (inputOverflows_) {
                return;  // nothing of this block or any later one is weighed or written
            }
            weigh(block);
            write(block);
            return;
        }
        jobs_->waitForRoom();
        Block& block = blocks_[issued_ % blocks_.size()];
        fill(block, freq, amp);
        block.sequence = issued_++;
        if (inputOverflows_) {
            return;  // nothing of this block or any later one is weighed or written
        }
        jobs_->add([this, &block] { weigh(block); }, [this, &block] { write(block); });
    }

    WeighReport finish() {
        if (jobs_) {
            jobs_->finish();
        }
        WeighReport report;
        report.records = records_;
        report.inputLevel = inputOverflows_ ? std::numeric_limits<double>::infinity() : std::sqrt(inputSum_);
        for (const std::unique_ptr<CurveState>& state : curves_) {
            if (inputOverflows_ || state->overflows) {
                report.curves.emplace_back(textError(
                    std::string(inputOverflows_ ? kInputLevelOverflowText : kWeightedLevelOverflowText)));
                continue;
            }
            if (state->excess) {
                report.curves.emplace_back(textError(excessiveWeightText(*state->excess)));
                continue;
            }
            CurveFigures figures;
            figures.weightedPoints = state->weighted;
            figures.weightedLevel = std::sqrt(state->sumOfSquares);
            if (state->bands) {
                figures.bands = state->bands->rows();
                lines_.writeBandLevels(*state->sinks.bands, figures.bands);
            }
            figures.plot = std::move(state->plot);
            report.curves.emplace_back(std::move(figures));
        }
        return report;
    }

private:
    struct Block {
        std::vector<double> freq;
        std::vector<double> amp;      // RMS m/s² (weighed in place when only one curve needs them)
        std::vector<double> weighed;  // a copy of amp weighted by one curve
        std::vector<CurveBlock> curves;
        std::uint64_t sequence = 0;
    };

    // Takes the records of one batch (the block's storage goes back to the
    // feeder) and converts their magnitudes; the input's sum of squares
    // goes on in input order. A sum that overflows (or a magnitude that
    // the conversion made infinite) ends the pass of every curve before
    // the block is weighed: no infinite or NaN magnitude reaches a sink.
    void fill(Block& block, std::vector<double>& freq, std::vector<double>& amp) {
        block.freq.swap(freq);
        block.amp.swap(amp);
        records_ += block.freq.size();
        double sum = inputSum_;
        for (double& a : block.amp) {
            if (converts_) {
                a *= factor_;
            }
            sum += a * a;
        }
        inputSum_ = sum;
        inputOverflows_ = inputOverflows_ || !std::isfinite(sum);
    }

    // Weighs and formats one block by every curve whose pass has not ended
    // in an earlier block. Any thread; blocks side by side.
    void weigh(Block& block) {
        for (std::size_t c = 0; c < curves_.size(); ++c) {
            CurveState& state = *curves_[c];
            CurveBlock& part = block.curves[c];
            part.clear();
            if (block.sequence >= state.endBlock.load(std::memory_order_relaxed)) {
                continue;
            }
            std::vector<double>& weighed = weighInPlace_ ? block.amp : block.weighed;
            if (!weighInPlace_) {
                block.weighed.assign(block.amp.begin(), block.amp.end());
            }
            BlockWriter writer(lines_, part, state);
            part.summary = weighPoints(block.freq, weighed, *state.curve, writer);
            part.weighed = true;
            if (part.summary.endedAboveUpperLimit || part.summary.excess) {
                std::uint64_t end = state.endBlock.load(std::memory_order_relaxed);
                while (block.sequence + 1 < end && !state.endBlock.compare_exchange_weak(
                                                       end, block.sequence + 1, std::memory_order_relaxed)) {
                }
            }
        }
    }

    // Writes one block to the sinks and adds it to the sums; blocks come
    // here one at a time, in input order.
    void write(const Block& block) {
        for (std::size_t c = 0; c < curves_.size(); ++c) {
            CurveState& state = *curves_[c];
            const CurveBlock& part = block.curves[c];
            if (state.bands) {
                // Every line counts in its band, also after the pass ended.
                for (std::size_t i = 0; i < block.freq.size(); ++i) {
                    state.bands->addLine(block.freq[i], block.amp[i]);
                }
            }
            if (state.ended) {
                continue;
            }
            assert(part.weighed);
            double sum = state.sumOfSquares;
            for (const double magnitude : part.writtenRms) {
                sum += magnitude * magnitude;
            }
            if (!std::isfinite(sum)) {
                // A weighted magnitude beyond the range of doubles, or a
                // sum that overflows: the curve fails, and nothing more is
                // written for it.
                state.overflows = true;
                state.ended = true;
                continue;
            }
            if (state.sinks.spectrum != nullptr) {
                state.sinks.spectrum->write(part.spectrum.text());
            }
            if (state.sinks.weights != nullptr) {
                state.sinks.weights->write(part.weights.text());
            }
            if (state.bands) {
                for (std::size_t i = 0; i < part.writtenRms.size(); ++i) {
                    state.bands->addWeighted(part.writtenHz[i], part.writtenRms[i]);
                }
            }
            state.sumOfSquares = sum;
            state.weighted += part.summary.weighted;
            if (state.sinks.plotPoints) {
                PlotPoints& plot = state.plot;
                plot.gainHz.insert(plot.gainHz.end(), part.gainHz.begin(), part.gainHz.end());
                plot.gain.insert(plot.gain.end(), part.gain.begin(), part.gain.end());
                plot.weightedHz.insert(plot.weightedHz.end(), part.writtenHz.begin(), part.writtenHz.end());
                plot.weightedRms.insert(plot.weightedRms.end(), part.writtenRms.begin(),
                                        part.writtenRms.end());
            }
            if (part.summary.excess) {
                state.excess = part.summary.excess;
            }
            state.ended = part.summary.excess.has_value() || part.summary.endedAboveUpperLimit;
        }
    }

    LineWriter lines_;
    bool converts_;
    double factor_;
    std::vector<std::unique_ptr<CurveState>> curves_;
    bool weighInPlace_ = false;
    std::vector<Block> blocks_;
    std::uint64_t issued_ = 0;  // blocks handed on, by the feeder alone
    std::uint64_t records_ = 0;
    double inputSum_ = 0.0;
    bool inputOverflows_ = false;  // by the feeder alone: no block from the one that overflowed on is issued
    // With threads; last, so that it is ended first: no job outlives the blocks.
    std::optional<OrderedJobs> jobs_;
};

WeighingPass::WeighingPass(const WeighRequest& request) : blocks_(std::make_unique<Blocks>(request)) {}

WeighingPass::~WeighingPass() = default;

void WeighingPass::records(std::vector<double>& freq, std::vector<double>& amp) {
    blocks_->take(freq, amp);
}

void WeighingPass::feed(std::span<const double> freq, std::span<const double> amp) {
    assert(freq.size() == amp.size());
    std::vector<double> blockFreq;
    std::vector<double> blockAmp;
    for (std::size_t start = 0; start < freq.size(); start += kFeedBlockRecords) {
        const std::size_t count = std::min(kFeedBlockRecords, freq.size() - start);
        blockFreq.assign(freq.begin() + static_cast<std::ptrdiff_t>(start),
                         freq.begin() + static_cast<std::ptrdiff_t>(start + count));
        blockAmp.assign(amp.begin() + static_cast<std::ptrdiff_t>(start),
                        amp.begin() + static_cast<std::ptrdiff_t>(start + count));
        records(blockFreq, blockAmp);
    }
}

WeighReport WeighingPass::finish() {
    return blocks_->finish();
}

WeighReport weighTable(const WeighRequest& request, std::span<const double> freq,
                       std::span<const double> amp) {
    WeighingPass pass(request);
    pass.feed(freq, amp);
    return pass.finish();
}

namespace {

// Hands each value column of the rows read to its channel's pass.
class ChannelPasses final : public ColumnBatchSink {
public:
    explicit ChannelPasses(const std::vector<WeighRequest>& requests) {
        for (const WeighRequest& request : requests) {
            passes_.push_back(std::make_unique<WeighingPass>(request));
        }
    }

    void layout(const ColumnLayout& /*layout*/) override {}

    Result<void> rows(TableRows& rows) override {
        const std::size_t count = passes_.size();
        if (count == 1) {
            passes_.front()->records(rows.key, rows.values);
            return {};
        }
        for (std::size_t c = 0; c < count; ++c) {
            freq_.assign(rows.key.begin(), rows.key.end());
            amp_.resize(rows.key.size());
            for (std::size_t r = 0; r < amp_.size(); ++r) {
                amp_[r] = rows.values[r * count + c];
            }
            passes_[c]->records(freq_, amp_);
        }
        return {};
    }

    std::vector<WeighReport> finish() {
        std::vector<WeighReport> reports;
        for (const std::unique_ptr<WeighingPass>& pass : passes_) {
            reports.push_back(pass->finish());
        }
        return reports;
    }

private:
    std::vector<std::unique_ptr<WeighingPass>> passes_;
    std::vector<double> freq_;
    std::vector<double> amp_;
};

}  // namespace

ChannelsReport weighChannels(const std::string& input, const ColumnTableOptions& table,
                             const MagnitudeOptions& magnitudes, const std::vector<WeighRequest>& requests) {
    ChannelPasses passes(requests);
    Result<ColumnTableSummary> reading = readColumnsFile(input, table, magnitudes, passes);
    return {std::move(reading), passes.finish()};
}

InputReport weighInput(const std::string& input, const TableOptions& table, const WeighRequest& request) {
    WeighingPass pass(request);
    Result<TableRecords> reading = readTableFileInBatches(input, table, pass);
    return {std::move(reading), pass.finish()};
}

}  // namespace tarnwick
