#include "cli/weigh_command.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include "cli/diagnostics.hpp"
#include "cli/input_reading.hpp"
#include "cli/option_values.hpp"
#include "cli/output_file.hpp"
#include "common/record_format.hpp"
#include "curves/band_table.hpp"
#include "curves/third_octave_bands.hpp"
#include "plot/spectrum_plot.hpp"
#include "spectrum/input_level.hpp"
#include "weighting/spectrum_weighting.hpp"

namespace tarnwick::cli {
namespace {

// The outputs of one input and one curve.
struct CurveOutputs {
    std::size_t curve;  // index into the run's curves
    std::string spectrum;
    std::optional<std::string> weights;
    std::optional<std::string> bands;
    std::optional<std::string> plot;
};

struct InputPlan {
    std::string input;
    std::vector<CurveOutputs> outputs;
};

struct InputResult {
    std::vector<SummaryRow> rows;
    std::string diagnostics;  // whole lines for standard error
    std::vector<SummaryError> errors;
};

// The names of every output, in input order.
std::vector<InputPlan> planOutputs(const WeighOptions& options) {
    const std::string extension = options.format == OutputFormat::csv ? ".csv" : ".txt";
    std::vector<InputPlan> plans;
    for (const std::string& input : options.inputs) {
        InputPlan plan{input, {}};
        const std::string stem = stemOf(input);
        for (std::size_t c = 0; c < options.curves.size(); ++c) {
            const std::string base = stem + "." + lowerCase(curveName(options.curves[c]));
            CurveOutputs outputs{
                c, options.output ? *options.output : inDirectory(options.outputDirectory, base + extension),
                std::nullopt, std::nullopt, std::nullopt};
            if (options.weights) {
                outputs.weights = inDirectory(options.outputDirectory, base + ".weights" += extension);
            }
            if (options.bands) {
                outputs.bands = inDirectory(options.outputDirectory, base + ".bands" += extension);
            }
            if (options.plot) {
                // Beside the weighted spectrum: in its folder when -o names a file.
                const bool besideOutput = options.output && *options.output != "-";
                outputs.plot =
                    besideOutput
                        ? (std::filesystem::path(*options.output).parent_path() / (base + ".svg")).string()
                        : inDirectory(options.outputDirectory, base + ".svg");
            }
            plan.outputs.push_back(std::move(outputs));
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

struct Identity {
    dev_t device;
    ino_t inode;
};

std::optional<Identity> identityOf(const std::string& path) {
    struct stat status {};
    const int result = path == "-" ? ::fstat(STDIN_FILENO, &status) : ::stat(path.c_str(), &status);
    if (result != 0) {
        return std::nullopt;
    }
    return Identity{status.st_dev, status.st_ino};
}

// The names in the folders of the outputs, each folder read once, for the
// check that no output is an input: an output that is not among them does
// not exist, so it cannot be an input and needs no stat of its own, nor do
// the inputs when no output exists. Names are compared with ASCII letters in
// lower case, so that a folder that ignores case (vfat, a case-folding
// ext4) finds the same names as a stat would. A folder that does not exist
// holds no name. A folder that cannot be read, that holds a name beyond
// ASCII, or that holds many more entries than there are outputs answers
// "may exist" for each of its names.
class FolderNames {
public:
    explicit FolderNames(std::size_t outputs) : entryLimit_(4 * outputs + 64) {}

    // False only when `path` surely does not exist.
    bool mayExist(const std::string& path) {
        const std::filesystem::path file(path);
        const std::string name = file.filename().string();
        // A name with a trailing dot or blank may stand for another on vfat.
        if (name.empty() || name.back() == '.' || name.back() == ' ' || !isAscii(name)) {
            return true;
        }
        const std::string folder = file.parent_path().string();
        auto [at, added] = folders_.try_emplace(folder.empty() ? "." : folder);
        if (added) {
            at->second = list(at->first);
        }
        return !at->second || at->second->contains(lowerAscii(name));
    }

private:
    using Names = std::optional<std::unordered_set<std::string>>;

    static bool isAscii(const std::string& name) {
        return std::all_of(name.begin(), name.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    static std::string lowerAscii(std::string name) {
        for (char& c : name) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return name;
    }

    Names list(const std::string& folder) const {
        DIR* const directory = ::opendir(folder.c_str());
        if (directory == nullptr) {
            // A folder that does not exist holds no name; one that cannot be
            // read may hold any.
            return errno == ENOENT || errno == ENOTDIR ? Names(std::in_place) : std::nullopt;
        }
        std::unordered_set<std::string> names;
        bool complete = true;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (!isAscii(name) || names.size() >= entryLimit_) {
                complete = false;
                break;
            }
            names.insert(lowerAscii(name));
        }
        ::closedir(directory);
        return complete ? Names(std::move(names)) : std::nullopt;
    }

    std::size_t entryLimit_;
    std::map<std::string, Names> folders_;
};

// A usage error when an output would replace an input; nothing otherwise.
std::optional<std::string> outputThatIsAnInput(const std::vector<InputPlan>& plans) {
    std::vector<const std::string*> outputs;  // every output, in the order of the plans
    for (const InputPlan& plan : plans) {
        for (const CurveOutputs& curveOutputs : plan.outputs) {
            outputs.push_back(&curveOutputs.spectrum);
            for (const std::optional<std::string>* other :
                 {&curveOutputs.weights, &curveOutputs.bands, &curveOutputs.plot}) {
                if (*other) {
                    outputs.push_back(&**other);
                }
            }
        }
    }
    FolderNames folders(outputs.size());
    std::erase_if(outputs,
                  [&](const std::string* output) { return *output == "-" || !folders.mayExist(*output); });
    if (outputs.empty()) {
        return std::nullopt;
    }
    std::vector<std::pair<Identity, const std::string*>> inputs;
    for (const InputPlan& plan : plans) {
        if (const auto identity = identityOf(plan.input)) {
            inputs.emplace_back(*identity, &plan.input);
        }
    }
    for (const std::string* output : outputs) {
        const auto identity = identityOf(*output);
        if (!identity) {
            continue;
        }
        for (const auto& [input, name] : inputs) {
            if (input.device == identity->device && input.inode == identity->inode) {
                return "the output " + *output + " is the input " + *name + "; it would be overwritten";
            }
        }
    }
    return std::nullopt;
}

// What the plot of one curve draws beyond the input: the weight of every
// weighted point and the magnitude of every written one, as the files hold them.
struct PlotPoints {
    std::vector<double> gainHz;
    std::vector<double> gain;
    std::vector<double> weightedHz;
    std::vector<double> weightedRms;
};

// Writes what the weighting pass reports to the outputs of one curve.
class OutputWriter final : public WeighingVisitor {
public:
    OutputWriter(OutputFormat format, ByteSink& spectrum, ByteSink* weights, ThirdOctaveBandSums* bands,
                 PlotPoints* plot)
        : csv_(format == OutputFormat::csv),
          spectrum_(spectrum),
          weights_(weights),
          bands_(bands),
          plot_(plot) {}

    // The header lines of the CSV files; the legacy formats have none.
    static void writeHeaders(OutputFormat format, ByteSink& spectrum, ByteSink* weights) {
        if (format == OutputFormat::csv) {
            spectrum.write("frequency_hz,weighted_ms2_rms\n");
            if (weights != nullptr) {
                weights->write("frequency_hz,weight\n");
            }
        }
    }

    void weighted(std::size_t /*index*/, double freq, double weight) override {
        if (plot_ != nullptr) {
            plot_->gainHz.push_back(freq);
            plot_->gain.push_back(weight);
        }
        if (weights_ != nullptr) {
            const std::size_t length =
                csv_ ? formatCsvPair(line_, freq, weight) : formatWeightLine(line_, freq, weight);
            weights_->write(std::string_view(line_, length));
        }
    }
    void written(std::size_t /*index*/, double freq, double magnitude) override {
        const std::size_t length =
            csv_ ? formatCsvPair(line_, freq, magnitude) : formatOutputRecord(line_, freq, magnitude);
        spectrum_.write(std::string_view(line_, length));
        if (bands_ != nullptr) {
            bands_->addWeighted(freq, magnitude);
        }
        if (plot_ != nullptr) {
            plot_->weightedHz.push_back(freq);
            plot_->weightedRms.push_back(magnitude);
        }
    }

private:
    bool csv_;
    ByteSink& spectrum_;
    ByteSink* weights_;
    ThirdOctaveBandSums* bands_;
    PlotPoints* plot_;
    char line_[kMaxRecordLength];
};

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

// What one block of a stream holds for one curve: the texts of its weighted
// spectrum and weights, and its written points, for the sums that are made
// in input order.
struct CurveBlock {
    TextBuffer spectrum;
    TextBuffer weights;
    std::vector<double> writtenHz;   // kept only for the band levels
    std::vector<double> writtenRms;  // the weighted magnitudes written
    WeighingSummary summary;
    bool weighed = false;  // false: the pass of the curve ended in an earlier block
};

// Formats the points of one block for one curve, as OutputWriter writes them.
class BlockWriter final : public WeighingVisitor {
public:
    BlockWriter(OutputFormat format, CurveBlock& part, bool weights, bool bands)
        : csv_(format == OutputFormat::csv), part_(part), weights_(weights), bands_(bands) {}

    void weighted(std::size_t /*index*/, double freq, double weight) override {
        if (weights_) {
            char* line = part_.weights.room();
            part_.weights.added(csv_ ? formatCsvPair(line, freq, weight)
                                     : formatWeightLine(line, freq, weight));
        }
    }
    void written(std::size_t /*index*/, double freq, double magnitude) override {
        char* line = part_.spectrum.room();
        part_.spectrum.added(csv_ ? formatCsvPair(line, freq, magnitude)
                                  : formatOutputRecord(line, freq, magnitude));
        part_.writtenRms.push_back(magnitude);
        if (bands_) {
            part_.writtenHz.push_back(freq);
        }
    }

private:
    bool csv_;
    CurveBlock& part_;
    bool weights_;
    bool bands_;
};

// The outputs of one input and one curve while its blocks stream through,
// and the sums of its pass, made in input order.
struct CurveStream {
    const WeightingCurve* curve = nullptr;
    const CurveOutputs* outputs = nullptr;
    OutputFile spectrum;
    OutputFile weights;
    OutputFile bandFile;
    std::unique_ptr<ThirdOctaveBandSums> bands;
    std::string openError;  // "OUTPUT: cannot create: REASON"; then nothing is weighed
    // Blocks from this one on are not weighed: an earlier one ended the pass.
    std::atomic<std::uint64_t> endBlock{std::numeric_limits<std::uint64_t>::max()};
    // In input order, by the block writer alone:
    bool ended = false;  // the pass ended (above the upper limit or at the sanity check)
    double sumOfSquares = 0.0;
    std::size_t weighted = 0;
    std::optional<ExcessiveWeight> excess;
};

// The weighting of one input by every curve while the input is read: the
// reader hands on the records of each read of the file as a block; `parts`
// threads weigh and format blocks side by side (none: the reader does it at
// once); the blocks then go to the outputs in input order, whose writer
// also sums the squares in input order, so that files and levels are those
// of one pass over the whole input. Memory stays at a few blocks.
class StreamedWeighing final : public TableBatchSink {
public:
    StreamedWeighing(OutputFormat format, Units units, std::vector<std::unique_ptr<CurveStream>>& curves,
                     unsigned parts)
        : format_(format),
          converts_(convertsMagnitudes(units)),
          factor_(unitFactor(units)),
          curves_(curves),
          weighInPlace_(curves.size() == 1 && !curves.front()->bands),
          blocks_(parts > 1 ? parts + 2 : 1) {
        for (StreamBlock& block : blocks_) {
            block.curves.resize(curves.size());
        }
        if (parts > 1) {
            for (unsigned p = 0; p < parts; ++p) {
                workers_.emplace_back([this] { work(); });
            }
        }
    }
    StreamedWeighing(const StreamedWeighing&) = delete;
    StreamedWeighing& operator=(const StreamedWeighing&) = delete;
    ~StreamedWeighing() { finish(); }

    // On the reader's thread: takes a free block, fills it, and weighs and
    // writes it at once when there are no workers.
    void records(std::vector<double>& freq, std::vector<double>& amp) override {
        if (workers_.empty()) {
            StreamBlock& block = blocks_.front();
            fill(block, freq, amp);
            block.sequence = issued_++;
            weighBlock(block);
            writeBlock(block);
            ++nextToWrite_;
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return freeBlock() != nullptr; });
        StreamBlock& block = *freeBlock();
        block.state = BlockState::filling;
        lock.unlock();
        fill(block, freq, amp);
        lock.lock();
        block.sequence = issued_++;
        block.state = BlockState::filled;
        changed_.notify_all();
    }

    // Waits until every block handed on is written, then ends the workers.
    void finish() {
        if (workers_.empty()) {
            return;
        }
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return nextToWrite_ == issued_; });
            stopping_ = true;
            changed_.notify_all();
        }
        for (std::thread& worker : workers_) {
            worker.join();
        }
        workers_.clear();
    }

    // The sum of the squares of every magnitude read (RMS m/s²), in input
    // order, as overallLevel sums them.
    double inputSumOfSquares() const { return inputSum_; }

private:
    enum class BlockState : std::uint8_t { free, filling, filled, weighing, weighed };

    struct StreamBlock {
        std::vector<double> freq;
        std::vector<double> amp;      // RMS m/s² (weighed in place when only one curve needs them)
        std::vector<double> weighed;  // a copy of amp weighted by one curve
        std::vector<CurveBlock> curves;
        std::uint64_t sequence = 0;
        BlockState state = BlockState::free;
    };

    StreamBlock* freeBlock() {
        for (StreamBlock& block : blocks_) {
            if (block.state == BlockState::free) {
                return &block;
            }
        }
        return nullptr;
    }

    // Takes the records of one batch (the block's storage goes back to the
    // reader) and converts their magnitudes as readInput converts them; the
    // input's sum of squares goes on in input order.
    void fill(StreamBlock& block, std::vector<double>& freq, std::vector<double>& amp) {
        block.freq.swap(freq);
        block.amp.swap(amp);
        double sum = inputSum_;
        for (double& a : block.amp) {
            if (converts_) {
                a *= factor_;
            }
            sum += a * a;
        }
        inputSum_ = sum;
    }

    // Weighs and formats one block by every curve whose pass has not ended
    // in an earlier block. Any thread; blocks side by side.
    void weighBlock(StreamBlock& block) {
        for (std::size_t c = 0; c < curves_.size(); ++c) {
            CurveStream& stream = *curves_[c];
            CurveBlock& part = block.curves[c];
            part.spectrum.clear();
            part.weights.clear();
            part.writtenHz.clear();
            part.writtenRms.clear();
            part.weighed = false;
            if (!stream.openError.empty() ||
                block.sequence >= stream.endBlock.load(std::memory_order_relaxed)) {
                continue;
            }
            // One curve without band levels needs the magnitudes no more
            // once they are weighed: they are weighed in place.
            std::vector<double>& weighed = weighInPlace_ ? block.amp : block.weighed;
            if (!weighInPlace_) {
                block.weighed.assign(block.amp.begin(), block.amp.end());
            }
            BlockWriter writer(format_, part, stream.outputs->weights.has_value(), stream.bands != nullptr);
            part.summary = weighPoints(block.freq, weighed, *stream.curve, writer);
            part.weighed = true;
            if (part.summary.endedAboveUpperLimit || part.summary.excess) {
                std::uint64_t end = stream.endBlock.load(std::memory_order_relaxed);
                while (block.sequence + 1 < end && !stream.endBlock.compare_exchange_weak(
                                                       end, block.sequence + 1, std::memory_order_relaxed)) {
                }
            }
        }
    }

    // Writes one block to the outputs and adds it to the sums; blocks come
    // here one at a time, in input order.
    void writeBlock(const StreamBlock& block) {
        for (std::size_t c = 0; c < curves_.size(); ++c) {
            CurveStream& stream = *curves_[c];
            const CurveBlock& part = block.curves[c];
            if (!stream.openError.empty()) {
                continue;
            }
            if (stream.bands) {
                // Every line counts in its band, also after the pass ended.
                for (std::size_t i = 0; i < block.freq.size(); ++i) {
                    stream.bands->addLine(block.freq[i], block.amp[i]);
                }
            }
            if (stream.ended) {
                continue;
            }
            assert(part.weighed);
            stream.spectrum.sink().write(part.spectrum.text());
            if (stream.outputs->weights) {
                stream.weights.sink().write(part.weights.text());
            }
            double sum = stream.sumOfSquares;
            for (std::size_t i = 0; i < part.writtenRms.size(); ++i) {
                const double magnitude = part.writtenRms[i];
                sum += magnitude * magnitude;
                if (stream.bands) {
                    stream.bands->addWeighted(part.writtenHz[i], magnitude);
                }
            }
            stream.sumOfSquares = sum;
            stream.weighted += part.summary.weighted;
            if (part.summary.excess) {
                stream.excess = part.summary.excess;
            }
            stream.ended = part.summary.excess.has_value() || part.summary.endedAboveUpperLimit;
        }
    }

    // A worker: weighs the filled block that comes first in input order,
    // then writes every weighed block that is next in order, unless another
    // worker is writing (it then writes them).
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            StreamBlock* next = nullptr;
            changed_.wait(lock, [&] {
                next = firstFilled();
                return next != nullptr || stopping_;
            });
            if (next == nullptr) {
                return;
            }
            next->state = BlockState::weighing;
            lock.unlock();
            weighBlock(*next);
            lock.lock();
            next->state = BlockState::weighed;
            if (writing_) {
                continue;
            }
            writing_ = true;
            for (StreamBlock* block = nextWeighed(); block != nullptr; block = nextWeighed()) {
                lock.unlock();
                writeBlock(*block);
                lock.lock();
                block->state = BlockState::free;
                ++nextToWrite_;
                changed_.notify_all();
            }
            writing_ = false;
        }
    }

    StreamBlock* firstFilled() {
        StreamBlock* first = nullptr;
        for (StreamBlock& block : blocks_) {
            if (block.state == BlockState::filled && (first == nullptr || block.sequence < first->sequence)) {
                first = &block;
            }
        }
        return first;
    }

    StreamBlock* nextWeighed() {
        for (StreamBlock& block : blocks_) {
            if (block.state == BlockState::weighed && block.sequence == nextToWrite_) {
                return &block;
            }
        }
        return nullptr;
    }

    OutputFormat format_;
    bool converts_;
    double factor_;
    std::vector<std::unique_ptr<CurveStream>>& curves_;
    bool weighInPlace_;
    std::vector<StreamBlock> blocks_;
    double inputSum_ = 0.0;  // by the reader alone
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_ (with the blocks' states) when there are workers:
    std::uint64_t issued_ = 0;       // blocks handed on
    std::uint64_t nextToWrite_ = 0;  // the block that goes to the outputs next
    bool writing_ = false;           // a worker writes blocks
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The band levels of one input and one curve.
void writeBandLevels(ByteSink& sink, OutputFormat format, const std::vector<ThirdOctaveBandRow>& rows) {
    char line[kMaxRecordLength];
    if (format == OutputFormat::csv) {
        sink.write("centre_hz,lower_hz,upper_hz,lines,rms_ms2,weighted_rms_ms2\n");
    }
    for (const ThirdOctaveBandRow& row : rows) {
        const std::size_t length =
            format == OutputFormat::csv
                ? formatBandCsvRow(line, row.nominalCentreHz, row.lowerEdgeHz, row.upperEdgeHz, row.lineCount,
                                   row.rms, row.weightedRms)
                : formatBandLine(line, row.nominalCentreHz, row.lowerEdgeHz, row.upperEdgeHz, row.lineCount,
                                 row.rms, row.weightedRms);
        sink.write(std::string_view(line, length));
    }
}

std::string excessText(const std::string& input, CurveId curve, const ExcessiveWeight& excess) {
    return input + ": " + std::string(curveName(curve)) + ": " + excessiveWeightText(excess) +
           "; no output was written for it";
}

// Reads, converts and weighs one input by every curve; writes its outputs.
class InputJob {
public:
    // `parts`: threads that weigh one large spectrum side by side.
    InputJob(const WeighOptions& options, const std::vector<WeightingCurve>& curves, const InputPlan& plan,
             unsigned parts)
        : options_(options), curves_(curves), plan_(plan), parts_(parts) {}

    InputResult run() {
        if (canStream()) {
            return runStreamed();
        }
        std::optional<TableRecords> records = read();
        if (!records) {
            return std::move(result_);
        }
        TableRecords& table = *records;
        warnOfFall(table.firstFallingLine);
        const double inputLevel = overallLevel(table.amp);
        std::vector<double> weighted(table.amp.size());
        for (const CurveOutputs& outputs : plan_.outputs) {
            weighCurve(table, inputLevel, outputs, weighted);
        }
        return std::move(result_);
    }

private:
    void fail(std::string message) {
        result_.diagnostics += "tarnwick: " + message + "\n";
        result_.errors.push_back({plan_.input, std::move(message)});
    }

    void warnOfFall(std::uint64_t firstFallingLine) {
        if (firstFallingLine != 0) {
            result_.diagnostics +=
                "tarnwick: " + plan_.input + ":" + std::to_string(firstFallingLine) +
                ": warning: the frequency falls below the line before; points are weighed in "
                "file order, and with the table the pass ends at the first frequency above "
                "the curve's upper limit\n";
        }
    }

    // Whether the input can be weighed while it is read: every output goes
    // under a temporary name (a failure found later in the input then leaves
    // nothing behind), and no plot, which draws the whole input, is asked for.
    bool canStream() const {
        if (options_.plot) {
            return false;
        }
        for (const CurveOutputs& outputs : plan_.outputs) {
            for (const auto& path :
                 {std::optional<std::string>(outputs.spectrum), outputs.weights, outputs.bands}) {
                if (path && writesInPlace(*path)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Opens the outputs of one curve under temporary names (canStream found
    // none written in place) and writes their headers; on a failure
    // the message is kept for when the input has been read, as weighCurve
    // would report it, and the outputs already opened are dropped.
    static void openStream(CurveStream& stream, OutputFormat format) {
        const CurveOutputs& outputs = *stream.outputs;
        const std::pair<OutputFile*, const std::string*> files[] = {
            {&stream.spectrum, &outputs.spectrum},
            {&stream.weights, outputs.weights ? &*outputs.weights : nullptr},
            {&stream.bandFile, outputs.bands ? &*outputs.bands : nullptr}};
        for (const auto& [file, path] : files) {
            if (path != nullptr && !file->openTemporary(*path)) {
                stream.openError = *path + ": cannot create: " + reason(file->error());
                for (const auto& opened : files) {
                    opened.first->discard();  // a file never opened has nothing to drop
                }
                return;
            }
        }
        if (outputs.bands) {
            stream.bands = std::make_unique<ThirdOctaveBandSums>();
        }
        OutputWriter::writeHeaders(format, stream.spectrum.sink(),
                                   outputs.weights ? &stream.weights.sink() : nullptr);
    }

    // Reads the input and weighs it by every curve at the same time, with
    // the files, messages and summary rows of run().
    InputResult runStreamed() {
        std::vector<std::unique_ptr<CurveStream>> streams;
        for (const CurveOutputs& outputs : plan_.outputs) {
            auto stream = std::make_unique<CurveStream>();
            stream->curve = &curves_[outputs.curve];
            stream->outputs = &outputs;
            openStream(*stream, options_.format);
            streams.push_back(std::move(stream));
        }
        StreamedWeighing weighing(options_.format, options_.units, streams, parts_);
        InputReading reading = readInputInBatches(plan_.input, options_.table, weighing);
        weighing.finish();
        if (!reading.records) {
            fail(std::move(reading.error));
            return std::move(result_);  // the outputs are dropped with `streams`
        }
        warnOfFall(reading.records->firstFallingLine);
        const double inputLevel = std::sqrt(weighing.inputSumOfSquares());
        for (const std::unique_ptr<CurveStream>& stream : streams) {
            finishStream(*stream, *reading.records, reading.recordCount, inputLevel);
        }
        return std::move(result_);
    }

    // The end of one curve's stream: its band levels, its files given their
    // names, its summary row, or the message of what failed.
    void finishStream(CurveStream& stream, const TableRecords& table, std::uint64_t records,
                      double inputLevel) {
        const CurveOutputs& outputs = *stream.outputs;
        const WeightingCurve& curve = *stream.curve;
        if (!stream.openError.empty()) {
            fail(std::move(stream.openError));
            return;
        }
        if (stream.excess) {
            fail(excessText(plan_.input, curve.id, *stream.excess));
            return;
        }
        if (stream.bands) {
            writeBandLevels(stream.bandFile.sink(), options_.format, stream.bands->rows());
        }
        for (OutputFile* file : {&stream.spectrum, outputs.weights ? &stream.weights : nullptr,
                                 outputs.bands ? &stream.bandFile : nullptr}) {
            if (file != nullptr && !file->commit()) {
                fail(file->path() + ": cannot write: " + reason(file->error()));
                return;
            }
        }
        const auto count = static_cast<std::size_t>(records);
        SummaryRow row{plan_.input,       curve.id,
                       curve.mode,        options_.units,
                       table.headerLines, count,
                       stream.weighted,   count - stream.weighted,
                       inputLevel,        std::sqrt(stream.sumOfSquares),
                       outputs.spectrum,  outputs.weights,
                       outputs.bands,     outputs.plot};
        result_.rows.push_back(std::move(row));
    }

    std::optional<TableRecords> read() {
        InputReading reading = readInput(plan_.input, options_.table, options_.units);
        if (!reading.records) {
            fail(std::move(reading.error));
        }
        return std::move(reading.records);
    }

    void weighCurve(const TableRecords& table, double inputLevel, const CurveOutputs& outputs,
                    std::vector<double>& weighted) {
        const WeightingCurve& curve = curves_[outputs.curve];
        OutputFile spectrum;
        if (!spectrum.open(outputs.spectrum)) {
            fail(outputs.spectrum + ": cannot create: " + reason(spectrum.error()));
            return;
        }
        OutputFile weights;
        if (outputs.weights && !weights.open(*outputs.weights)) {
            fail(*outputs.weights + ": cannot create: " + reason(weights.error()));
            return;
        }
        OutputFile bandFile;
        if (outputs.bands && !bandFile.open(*outputs.bands)) {
            fail(*outputs.bands + ": cannot create: " + reason(bandFile.error()));
            return;
        }
        std::unique_ptr<ThirdOctaveBandSums> bands;
        if (outputs.bands) {
            bands = std::make_unique<ThirdOctaveBandSums>();
            for (std::size_t i = 0; i < table.freq.size(); ++i) {
                bands->addLine(table.freq[i], table.amp[i]);
            }
        }
        OutputFile plotFile;
        if (outputs.plot && !plotFile.open(*outputs.plot)) {
            fail(*outputs.plot + ": cannot create: " + reason(plotFile.error()));
            return;
        }
        std::unique_ptr<PlotPoints> plot = outputs.plot ? std::make_unique<PlotPoints>() : nullptr;
        std::copy(table.amp.begin(), table.amp.end(), weighted.begin());
        OutputWriter::writeHeaders(options_.format, spectrum.sink(),
                                   outputs.weights ? &weights.sink() : nullptr);
        OutputWriter writer(options_.format, spectrum.sink(), outputs.weights ? &weights.sink() : nullptr,
                            bands.get(), plot.get());
        const WeighingSummary summary = weighPoints(table.freq, weighted, curve, writer);
        if (summary.excess) {
            fail(excessText(plan_.input, curve.id, *summary.excess));
            return;
        }
        const std::vector<ThirdOctaveBandRow> bandRows =
            bands ? bands->rows() : std::vector<ThirdOctaveBandRow>{};
        if (bands) {
            writeBandLevels(bandFile.sink(), options_.format, bandRows);
        }
        const double level = std::sqrt(summary.sumOfSquares);
        if (plot) {
            drawPlot(plotFile.sink(), table, curve, inputLevel, level, *plot, bandRows);
        }
        for (OutputFile* file : {&spectrum, outputs.weights ? &weights : nullptr,
                                 outputs.bands ? &bandFile : nullptr, outputs.plot ? &plotFile : nullptr}) {
            if (file != nullptr && !file->commit()) {
                fail(file->path() + ": cannot write: " + reason(file->error()));
                return;
            }
        }
        SummaryRow row{plan_.input,       curve.id,
                       curve.mode,        options_.units,
                       table.headerLines, table.freq.size(),
                       summary.weighted,  table.freq.size() - summary.weighted,
                       inputLevel,        level,
                       outputs.spectrum,  outputs.weights,
                       outputs.bands,     outputs.plot};
        result_.rows.push_back(std::move(row));
    }

    // The plot of one input and one curve, from the very numbers the files
    // and the summary hold.
    void drawPlot(ByteSink& sink, const TableRecords& table, const WeightingCurve& curve, double inputLevel,
                  double level, const PlotPoints& points,
                  const std::vector<ThirdOctaveBandRow>& bandRows) const {
        BandTable decibels{};
        loadBandTable(decibels);
        std::vector<plot::BandLevel> steps;
        steps.reserve(bandRows.size());
        for (const ThirdOctaveBandRow& row : bandRows) {
            steps.push_back({row.lowerEdgeHz, row.upperEdgeHz, row.weightedRms});
        }
        plot::SpectrumPlotData data;
        data.inputFile = plan_.input == "-" ? "standard input" : plan_.input;
        data.curve = curve.id;
        data.unitsText = std::string(unitsLabel(options_.units));
        data.inputLevelText = levelText(inputLevel);
        data.weightedLevelText = levelText(level);
        data.frequencyHz = table.freq;
        data.inputRms = table.amp;
        data.weightedHz = points.weightedHz;
        data.weightedRms = points.weightedRms;
        data.gainHz = points.gainHz;
        data.gain = points.gain;
        data.gainSource = curve.mode == CurveMode::exact ? plot::GainSource::Exact : plot::GainSource::Table;
        if (isTableCurve(curve.id)) {
            data.bandCentreHz = std::span<const double>(decibels.fc, kBandCount);
            data.bandDb = std::span<const double>(curveValues(decibels, curve.id), kBandCount);
        }
        data.bandLevels = steps;
        sink.write(plot::spectrumPlotSvg(data));
    }

    const WeighOptions& options_;
    const std::vector<WeightingCurve>& curves_;
    const InputPlan& plan_;
    unsigned parts_;
    InputResult result_;
};

// The one-line progress counter on a terminal.
class Progress {
public:
    explicit Progress(std::size_t total) : total_(total), shown_(total > 1 && ::isatty(STDERR_FILENO) == 1) {}
    void show(std::size_t index, const std::string& input) const {
        if (shown_) {
            writeError("\r\x1b[Kweighing " + std::to_string(index + 1) + "/" + std::to_string(total_) + " " +
                       input);
        }
    }
    void clear() const {
        if (shown_) {
            writeError("\r\x1b[K");
        }
    }

private:
    std::size_t total_;
    bool shown_;
};

}  // namespace

std::string stemOf(const std::string& input) {
    if (input == "-") {
        return "stdin";
    }
    const std::filesystem::path path(input);
    std::string stem = path.stem().string();
    return stem.empty() ? path.filename().string() : stem;
}

int runWeigh(const WeighOptions& options) {
    if (options.output && (options.inputs.size() != 1 || options.curves.size() != 1)) {
        return usageError("weigh", "-o/--output names one output, but " +
                                       std::to_string(options.inputs.size()) + " input(s) and " +
                                       std::to_string(options.curves.size()) +
                                       " curve(s) give more; use -d/--output-dir");
    }
    std::map<std::string, const std::string*> stems;
    for (const std::string& input : options.inputs) {
        const auto [at, added] = stems.emplace(stemOf(input), &input);
        if (!added && !options.output) {
            return usageError("weigh", "the inputs " + *at->second + " and " + input +
                                           " have the same stem '" + at->first +
                                           "', so their outputs would have the same names");
        }
    }
    const std::vector<InputPlan> plans = planOutputs(options);
    if (const auto clash = outputThatIsAnInput(plans)) {
        return usageError("weigh", *clash);
    }
    if (!options.output && !makeDirectories(options.outputDirectory)) {
        reportError(options.outputDirectory + ": cannot create the output folder: " + reason(errno));
        return 1;
    }

    std::vector<WeightingCurve> curves;
    for (const CurveId id : options.curves) {
        curves.push_back(options.mode == CurveMode::exact ? exactCurve(id) : preparedTableCurve(id));
    }

    const std::size_t count = plans.size();
    std::vector<InputResult> results(count);
    const Progress progress(count);
    std::vector<SummaryRow> rows;
    std::vector<SummaryError> errors;
    auto collect = [&](std::size_t index) {
        if (!results[index].diagnostics.empty()) {
            progress.clear();
            writeError(results[index].diagnostics);
        }
        std::move(results[index].rows.begin(), results[index].rows.end(), std::back_inserter(rows));
        std::move(results[index].errors.begin(), results[index].errors.end(), std::back_inserter(errors));
        results[index] = InputResult{};
    };

    const unsigned jobs = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(count)));
    // Threads left over by the inputs weigh each large spectrum in parts.
    const unsigned parts = std::max(1u, options.jobs / jobs);
    if (jobs == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            progress.show(i, plans[i].input);
            results[i] = InputJob(options, curves, plans[i], parts).run();
            collect(i);
        }
    } else {
        // The main thread is one of the `jobs` workers. The worker that
        // finishes the input next in order collects it and every finished
        // input after it, so that no thread wakes only to collect: a waiting
        // collector would take a core from a worker at every input.
        std::atomic<std::size_t> next{0};
        std::mutex mutex;
        std::vector<char> done(count, 0);
        std::size_t nextToCollect = 0;  // guarded by `mutex`, as are `done` and `results`
        progress.show(0, plans[0].input);
        auto work = [&] {
            for (std::size_t i = next++; i < count; i = next++) {
                InputResult result = InputJob(options, curves, plans[i], parts).run();
                const std::lock_guard<std::mutex> lock(mutex);
                results[i] = std::move(result);
                done[i] = 1;
                while (nextToCollect < count && done[nextToCollect] != 0) {
                    collect(nextToCollect);
                    if (++nextToCollect < count) {
                        progress.show(nextToCollect, plans[nextToCollect].input);
                    }
                }
            }
        };
        std::vector<std::thread> workers;
        for (unsigned w = 1; w < jobs; ++w) {
            workers.emplace_back(work);
        }
        work();
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    progress.clear();

    const bool dataOnStandardOutput = options.output && *options.output == "-";
    if (!options.quiet && !dataOnStandardOutput) {
        if (!writeOutput(formatSummary(options.summary, rows, errors))) {
            reportError("standard output: cannot write: " + reason(errno));
            return 1;
        }
    }
    return errors.empty() ? 0 : 1;
}

}  // namespace tarnwick::cli
