#include "render/pdf_strings.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "render/render_errors.h"

namespace plotwright {

namespace {

// Rounds |value| (finite) to hundredths, halves away from zero, deciding on the
// exact binary value: returns the digits of the integer part and two decimals.
void AppendExactFixed2(std::string& out, long double magnitude) {
  std::array<char, 5120> buf{};
  auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::fixed, 60);
  std::string digits(buf.data(), res.ptr);
  const std::size_t dot = digits.find('.');
  std::string kept = digits.substr(0, dot) + digits.substr(dot + 1, 2);
  const bool up = digits[dot + 3] >= '5';
  if (up) {
    std::size_t i = kept.size();
    bool carry = true;
    while (carry && i > 0) {
      --i;
      if (kept[i] == '9') {
        kept[i] = '0';
      } else {
        ++kept[i];
        carry = false;
      }
    }
    if (carry) kept.insert(kept.begin(), '1');
  }
  out.append(kept, 0, kept.size() - 2);
  out.push_back('.');
  out.append(kept, kept.size() - 2, 2);
}

// Whether magnitude * 100 >= target, decided on the exact product, for a
// product within a factor of two of target. The long double fma is done in
// software and costs microseconds; instead magnitude is split into two halves
// of at most 32 significant bits (Veltkamp), whose products with 100 are
// exact, the difference of the larger one and target is exact (the two lie
// within a factor of two), and rounding the final sum keeps its sign.
bool ProductAtLeast(long double magnitude, long double target) {
  const long double c = magnitude * 4294967297.0L;  // 2^32 + 1
  const long double hi = c - (c - magnitude);
  const long double lo = magnitude - hi;
  const long double difference = hi * 100.0L - target;
  return difference + lo * 100.0L >= 0.0L;
}

}  // namespace

void AppendInt(std::string& out, long long value) {
  std::array<char, 24> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  out.append(buf.data(), res.ptr);
}

namespace {

// Values beyond the exact integer path: decided on their decimal digits.
std::size_t AppendFixed2Slow(std::string& out, long double value) {
  const std::size_t start = out.size();
  if (!std::isfinite(value)) value = 0.0;
  const long double magnitude = std::fabs(value);
  const long double t = magnitude * 100.0L;
  constexpr long double kFastLimit = 1099511627776.0L;  // 2^40: the product is exact to 2^-23
  if (t < kFastLimit) {
    const long double whole = std::floor(t);
    const long double frac = t - whole;
    bool up = frac > 0.5L;
    if (std::fabs(frac - 0.5L) <= 1e-3L) {
      // Near a half the rounded product cannot decide: the sign of the exact
      // magnitude * 100 - (whole + 0.5), computed with one rounding, can.
      up = ProductAtLeast(magnitude, whole + 0.5L);
    }
    const auto hundredths = static_cast<unsigned long long>(whole) + (up ? 1 : 0);
    if (hundredths != 0 && value < 0) out.push_back('-');
    std::array<char, 24> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), hundredths / 100);
    out.append(buf.data(), res.ptr);
    const auto cents = static_cast<unsigned>(hundredths % 100);
    out.push_back('.');
    out.push_back(static_cast<char>('0' + cents / 10));
    out.push_back(static_cast<char>('0' + cents % 10));
    return out.size() - start;
  }
  // Too large for the fast path: decide on the exact decimal digits.
  std::string body;
  AppendExactFixed2(body, magnitude);
  if (value < 0 && body.find_first_not_of("0.") != std::string::npos) out.push_back('-');
  out += body;
  return out.size() - start;
}

}  // namespace

std::size_t AppendFixed2(std::string& out, long double value) {
  char text[kFixed2Room];
  const std::size_t n = WriteFixed2(text, value);
  if (n == 0) return AppendFixed2Slow(out, value);
  out.append(text, n);
  return n;
}

std::string FormatFixed2(long double value) {
  std::string s;
  AppendFixed2(s, value);
  return s;
}

// --- TpdfStrings ---------------------------------------------------------

// The bytes of the open stream, in one block grown with realloc, which large
// blocks do in place (remapping pages) instead of copying into a second block.
struct TpdfStrings::Collected {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  ~Collected() { std::free(data); }
  void Release() {
    std::free(data);
    data = nullptr;
    size = capacity = 0;
  }
  void Append(const std::string& bytes) {
    if (bytes.size() > capacity - size) {
      std::size_t wanted = std::max<std::size_t>(capacity + capacity / 2, size + bytes.size());
      wanted = std::max<std::size_t>(wanted, 2 * kPumpSize);
      void* grown = std::realloc(data, wanted);
      if (grown == nullptr) throw std::bad_alloc();
      data = static_cast<char*>(grown);
      capacity = wanted;
    }
    std::memcpy(data + size, bytes.data(), bytes.size());
    size += bytes.size();
  }
};

namespace {

std::string Zlib9(std::string_view data) {
  z_stream zs{};
  if (deflateInit(&zs, 9) != Z_OK) throw EsgExportError("cannot start compression");
  // Level 9 with a shorter match chain: content streams are long runs of near-identical
  // coordinate lines, where matches are short and the full 4096-step chain search costs
  // four times the time for no smaller output (32 steps, stopping at 64-byte matches,
  // compress text outlines as small as 64 steps at 60% of the time).
  deflateTune(&zs, 16, 64, 64, 32);
  std::string packed(compressBound(static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(packed.data());
  zs.avail_out = static_cast<uInt>(packed.size());
  const int rc = deflate(&zs, Z_FINISH);
  packed.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw EsgExportError("compression failed");
  return packed;
}

// The calling thread's compressor of a level, made on first use: a piece of
// page content is compressed at a time per thread, and making a compressor
// costs the setting up of its tables.
libdeflate_compressor* CompressorFor(int level) {
  struct Compressors {
    std::array<libdeflate_compressor*, 13> by_level{};
    ~Compressors() {
      for (libdeflate_compressor* c : by_level) {
        if (c != nullptr) libdeflate_free_compressor(c);
      }
    }
  };
  thread_local Compressors compressors;
  if (level < 0 || level >= static_cast<int>(compressors.by_level.size())) return nullptr;
  libdeflate_compressor*& c = compressors.by_level[static_cast<std::size_t>(level)];
  if (c == nullptr) c = libdeflate_alloc_compressor(level);
  return c;
}

// Compresses data at a libdeflate level (zlib format) and hands the output,
// still in the compressor's block, to take.
template <class Take>
auto LibdeflateInto(std::string_view data, int level, Take&& take) {
  libdeflate_compressor* const compressor = CompressorFor(level);
  if (compressor == nullptr) throw EsgExportError("cannot start compression");
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, data.size());
  // Blocks for content pieces are kept per thread, at the size the pieces
  // need, for the next piece: a fresh block's pages are faulted in anew each
  // time. Larger ones are made for the stream (malloc leaves the pages past
  // the output untouched).
  constexpr std::size_t kKeptLimit = std::size_t{4} << 20;
  constexpr std::size_t kKeptStep = std::size_t{64} << 10;  // pieces vary by a line or so
  struct Block {
    char* data = nullptr;
    std::size_t size = 0;
    ~Block() { std::free(data); }
  };
  thread_local Block kept;
  std::unique_ptr<char, decltype(&std::free)> own(nullptr, &std::free);
  char* out = nullptr;
  if (bound <= kKeptLimit) {
    if (kept.size < bound) {
      std::free(kept.data);
      const std::size_t size = (bound + kKeptStep - 1) / kKeptStep * kKeptStep;
      kept.data = static_cast<char*>(std::malloc(size));
      kept.size = kept.data != nullptr ? size : 0;
    }
    out = kept.data;
  } else {
    own.reset(static_cast<char*>(std::malloc(bound)));
    out = own.get();
  }
  if (out == nullptr) throw std::bad_alloc();
  const std::size_t size =
      libdeflate_zlib_compress(compressor, data.data(), data.size(), out, bound);
  if (size == 0) throw EsgExportError("compression failed");
  return take(std::string_view(out, size));
}

std::string Libdeflate(std::string_view data, int level) {
  return LibdeflateInto(data, level, [](std::string_view packed) { return std::string(packed); });
}

}  // namespace

std::string ZlibCompress(std::string_view data, int large_level) {
  return data.size() >= kLargeStream ? Libdeflate(data, large_level) : Zlib9(data);
}

namespace {

// A piece of split content, whatever its size (the last one is often small),
// compressed straight into the store.
TpdfSpill::Block CompressPiece(std::string_view data, TpdfSpill& spill) {
  return LibdeflateInto(data, kPieceLevel,
                        [&spill](std::string_view packed) { return spill.Keep(packed); });
}

// A whole stream, compressed as ZlibCompress does, into the store.
TpdfSpill::Block CompressStream(std::string_view data, TpdfSpill& spill) {
  if (data.size() < kLargeStream) return spill.Keep(Zlib9(data));
  return LibdeflateInto(data, kLargeStreamLevel,
                        [&spill](std::string_view packed) { return spill.Keep(packed); });
}

std::string ErrnoText(int err) { return std::system_category().message(err); }

}  // namespace

// --- TpdfSpill ---------------------------------------------------------------

TpdfSpill::TpdfSpill(std::size_t threshold, std::filesystem::path folder)
    : threshold_(threshold), folder_(std::move(folder)) {}

TpdfSpill::~TpdfSpill() {
  if (fd_ >= 0) ::close(fd_);
}

void TpdfSpill::Reset() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  in_memory_ = 0;
  file_size_ = 0;
}

bool TpdfSpill::Spilled() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

int TpdfSpill::OpenFile() const {
  std::filesystem::path folder = folder_;
  if (folder.empty()) {
    std::error_code error;
    folder = std::filesystem::temp_directory_path(error);
    if (error) folder = "/tmp";
  }
  // Unnamed: nothing is left behind whatever way the process ends.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = (folder / "plotwright-pdf-XXXXXX").string();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) {
    throw EsgExportError("Cannot create a temporary file in \"" + folder.string() +
                         "\": " + ErrnoText(errno));
  }
  return fd;
}

bool TpdfSpill::Reserve(std::size_t size, std::uint64_t& offset) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0 && size <= threshold_ && in_memory_ <= threshold_ - size) {
    in_memory_ += size;
    return false;
  }
  if (fd_ < 0) fd_ = OpenFile();
  offset = file_size_;
  file_size_ += size;
  return true;
}

void TpdfSpill::Write(std::string_view data, std::uint64_t offset) const {
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    fd = fd_;
  }
  // Pieces of several threads go to places of their own: no lock while writing.
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw EsgExportError("Cannot write the temporary file of the PDF data: " +
                           ErrnoText(n < 0 ? errno : ENOSPC));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

TpdfSpill::Block TpdfSpill::Keep(std::string_view data) {
  Block block;
  block.size = data.size();
  block.spilled = Reserve(data.size(), block.offset);
  if (block.spilled) {
    Write(data, block.offset);
  } else {
    block.bytes.assign(data);
  }
  return block;
}

void TpdfSpill::CopyTo(std::ostream& out, std::uint64_t offset, std::size_t size) const {
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    fd = fd_;
  }
  char chunk[std::size_t{64} << 10];
  while (size > 0) {
    const ssize_t n = ::pread(fd, chunk, std::min(size, sizeof(chunk)), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw EsgExportError("Cannot read the temporary file of the PDF data: " +
                           ErrnoText(n < 0 ? errno : EIO));
    }
    out.write(chunk, static_cast<std::streamsize>(n));
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

// Compresses pieces of one split stream on a thread of its own, in order. It
// takes at most kInFlight pieces at a time (queued or being compressed); the
// writer compresses a piece itself when the thread has its hands full, so both
// cores work and memory stays bounded whatever the page.
class TpdfStrings::PieceWorker {
 public:
  using Packed = std::vector<std::pair<std::size_t, TpdfSpill::Block>>;

  // A piece to compress: bytes of its own, or a part of the content held
  // whole before the stream was split, shared by the pieces cut from it.
  struct Piece {
    std::size_t index = 0;
    std::string bytes;
    std::shared_ptr<const std::string> whole;
    std::size_t begin = 0;
    std::size_t size = 0;
    std::string_view View() const {
      return whole ? std::string_view(*whole).substr(begin, size) : std::string_view(bytes);
    }
  };

  explicit PieceWorker(std::shared_ptr<TpdfSpill> spill)
      : spill_(std::move(spill)), thread_([this] { Run(); }) {}
  ~PieceWorker() { Stop(); }
  PieceWorker(const PieceWorker&) = delete;
  PieceWorker& operator=(const PieceWorker&) = delete;

  // Queues piece number `index` unless the thread is full (piece then left
  // as it was); rethrows a failure of the thread.
  bool TrySend(std::size_t index, std::string& piece) {
    Piece queued;
    queued.index = index;
    queued.bytes = std::move(piece);
    if (TryQueue(queued)) return true;
    piece = std::move(queued.bytes);
    return false;
  }

  // Queues bytes begin..begin+size of whole as piece number `index` unless
  // the thread is full.
  bool TryShare(std::size_t index, const std::shared_ptr<const std::string>& whole,
                std::size_t begin, std::size_t size) {
    Piece queued;
    queued.index = index;
    queued.whole = whole;
    queued.begin = begin;
    queued.size = size;
    return TryQueue(queued);
  }

  // A queued piece the thread has not started, the last one sent; false
  // when there is none.
  bool TakeWaiting(Piece& piece) {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) return false;
    piece = std::move(waiting_.back());
    waiting_.pop_back();
    return true;
  }

  // The buffer of a piece the thread is done with, if it kept one.
  std::string Spare() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return std::string();
    std::string buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }

  // Waits for every queued piece; their numbers and compressed bytes.
  Packed Finish() {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    return std::move(packed_);
  }

  // Drops what is queued and waits for the thread.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  static constexpr std::size_t kInFlight = 3;

  bool TryQueue(Piece& piece) {
    {
      std::lock_guard lock(mutex_);
      if (failure_) std::rethrow_exception(failure_);
      if (waiting_.size() + (busy_ ? 1 : 0) >= kInFlight) return false;
      waiting_.push_back(std::move(piece));
    }
    changed_.notify_all();
    return true;
  }

  void Run() {
    for (;;) {
      Piece piece;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopping_ || finishing_ || !waiting_.empty(); });
        if (stopping_ || waiting_.empty()) return;
        piece = std::move(waiting_.front());
        waiting_.pop_front();
        busy_ = true;
      }
      TpdfSpill::Block packed;
      std::exception_ptr failure;
      try {
        packed = CompressPiece(piece.View(), *spill_);
      } catch (...) {
        failure = std::current_exception();
      }
      // The last piece of the content held whole lets it go.
      piece.whole.reset();
      piece.bytes.clear();
      {
        std::lock_guard lock(mutex_);
        busy_ = false;
        if (failure) {
          failure_ = failure;
        } else {
          packed_.emplace_back(piece.index, std::move(packed));
          // One buffer is kept for the writer's next piece: more would only
          // sit idle, as the writer takes one a piece.
          if (spare_.empty() && piece.bytes.capacity() > 0) {
            spare_.push_back(std::move(piece.bytes));
          }
        }
      }
      changed_.notify_all();
      if (failure) return;
    }
  }

  std::shared_ptr<TpdfSpill> spill_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> waiting_;
  Packed packed_;
  std::vector<std::string> spare_;  // at most one
  bool busy_ = false;
  bool finishing_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: started once the members it uses exist
};

TpdfStrings::TpdfStrings()
    : collected_(std::make_unique<Collected>()), spill_(std::make_shared<TpdfSpill>()) {}

TpdfStrings::~TpdfStrings() = default;

void TpdfStrings::SetSpill(std::shared_ptr<TpdfSpill> spill) {
  if (marker_ != 0) throw EsgExportError("PDF data store changed within a stream");
  if (!spill) spill = std::make_shared<TpdfSpill>();
  spill_ = std::move(spill);
}

void TpdfStrings::StopPieces() {
  worker_.reset();
  packed_pieces_.clear();
  pieces_sent_ = 0;
  split_ = false;
  cuts_.clear();
  pump_at_ = kPumpSize;
}

void TpdfStrings::Clear() {
  StopPieces();
  split_streams_.clear();
  lines_.clear();
  buffer_.clear();
  collected_->Release();
  marker_ = 0;
  // A store shared with other lists is theirs too: its owner resets it.
  if (spill_.use_count() == 1) spill_->Reset();
}

void TpdfStrings::Add(std::string_view line) {
  if (marker_ != 0) {
    buffer_.append(line);
    buffer_.append("\r\n");
    Pump();
  } else {
    lines_.push_back({std::string(line), false});
  }
}

void TpdfStrings::AddData(TpdfSpill::Block block) {
  LineEntry line;
  line.data = true;
  if (block.spilled) {
    line.spilled = true;
    line.spill_offset = block.offset;
    line.spill_size = block.size;
  } else {
    line.text = std::move(block.bytes);
  }
  lines_.push_back(std::move(line));
}

void TpdfStrings::BeginStream() {
  if (marker_ != 0) throw EsgExportError("PDF stream opened twice");
  collected_->size = 0;
  marker_ = lines_.size();
  split_ = false;
  pump_at_ = kPumpSize;
  lines_.push_back({std::string(), false});
  lines_.push_back({">>", false});
  lines_.push_back({"stream", false});
  buffer_.clear();
}

void TpdfStrings::BeginSplitStream(std::size_t reference_line, std::size_t split_size) {
  BeginStream();
  split_ = true;
  split_reference_ = reference_line;
  split_size_ = std::max<std::size_t>(split_size, 1);
  piece_size_ = std::max<std::size_t>(split_size_ / 4, 1);
  cuts_.clear();
  pump_at_ = piece_size_;
  // Room up to the split, reserved: grown by doubling, the buffer would copy
  // itself and end at twice the size. The split comes at the first piece end
  // past the split size, a line or so beyond it, which the room of a piece
  // covers.
  buffer_.reserve(std::min(split_size_, kMaxSplitReserve) + PieceRoom() - piece_size_ + 4096);
}

void TpdfStrings::Collect() {
  if (split_) {
    PumpSplit();
    return;
  }
  collected_->Append(buffer_);
  buffer_.clear();
}

void TpdfStrings::PumpSplit() {
  const std::size_t size = buffer_.size();
  if (pieces_sent_ > 0) {
    // Split already: the buffer is the next piece. Given to the thread, it is
    // replaced; compressed here, it is used again.
    if (SendPiece(buffer_)) buffer_ = SpareBuffer();
    buffer_.clear();
    return;
  }
  cuts_.push_back(size);
  if (size < split_size_) {
    // Still small enough to stay one stream; a piece would end here.
    pump_at_ = size + piece_size_;
    return;
  }
  // Split from now on: the buffer goes in pieces cut at the line ends noted.
  // The thread reads the first half of them from the buffer, which goes with
  // the last of them; this thread compresses the others in place meanwhile,
  // so the buffer is let go about when this thread goes on drawing.
  const bool threaded = StartWorker();
  const auto whole = std::make_shared<const std::string>(std::move(buffer_));
  const std::size_t shared = (cuts_.size() + 1) / 2;
  std::size_t start = 0;
  for (const std::size_t cut : cuts_) {
    if (cut <= start) continue;
    const std::size_t index = pieces_sent_++;
    if (!threaded || index >= shared || !worker_->TryShare(index, whole, start, cut - start)) {
      CompressHere(index, std::string_view(*whole).substr(start, cut - start));
    }
    start = cut;
  }
  cuts_.clear();
  // The buffer grew past the split size: pieces need a quarter of its room.
  buffer_ = SpareBuffer();
  pump_at_ = piece_size_;
}

std::string TpdfStrings::SpareBuffer() {
  std::string buffer;
  if (worker_) buffer = worker_->Spare();
  // One that grew past a piece's room (a long line at its end) is not kept
  // going round at twice the size.
  if (buffer.capacity() > PieceRoom()) buffer = std::string();
  buffer.clear();
  buffer.reserve(PieceRoom());
  return buffer;
}

bool TpdfStrings::StartWorker() {
  if (pieces_sent_ == 0 && !worker_) {
    try {
      worker_ = std::make_unique<PieceWorker>(spill_);
    } catch (const std::system_error&) {
      // No thread to be had: the pieces are compressed here.
    }
  }
  return worker_ != nullptr;
}

void TpdfStrings::CompressHere(std::size_t index, std::string_view piece) {
  if (packed_pieces_.size() <= index) packed_pieces_.resize(index + 1);
  packed_pieces_[index] = CompressPiece(piece, *spill_);
}

bool TpdfStrings::SendPiece(std::string& piece) {
  const bool threaded = StartWorker();
  const std::size_t index = pieces_sent_++;
  if (threaded && worker_->TrySend(index, piece)) return true;
  // The thread is busy with the pieces before this one.
  CompressHere(index, piece);
  return false;
}

void TpdfStrings::EndSplitStream() {
  // The last piece is compressed here while the thread finishes the others.
  const std::size_t count = pieces_sent_ + (buffer_.empty() ? 0 : 1);
  packed_pieces_.resize(count);
  if (!buffer_.empty()) CompressHere(count - 1, buffer_);
  buffer_ = std::string();
  if (worker_) {
    // Pieces the thread has not started are compressed here meanwhile.
    PieceWorker::Piece piece;
    while (worker_->TakeWaiting(piece)) {
      if (piece.index < count) CompressHere(piece.index, piece.View());
      piece = PieceWorker::Piece();
    }
    for (auto& [index, packed] : worker_->Finish()) {
      if (index < count) packed_pieces_[index] = std::move(packed);
    }
    worker_.reset();
  }
  std::vector<TpdfSpill::Block> packed = std::move(packed_pieces_);
  packed_pieces_.clear();
  for (const TpdfSpill::Block& piece : packed) {
    if (piece.size == 0) throw EsgExportError("content pieces lost in compression");
  }

  SplitStream split{split_reference_, {}};
  auto put_length = [this](std::size_t line, std::size_t size) {
    std::string length = "/Filter /FlateDecode /Length ";
    AppendInt(length, static_cast<long long>(size));
    lines_[line].text = std::move(length);
  };
  put_length(marker_, packed[0].size);
  AddData(std::move(packed[0]));
  lines_.push_back({"endstream", false});
  lines_.push_back({"endobj", false});
  for (std::size_t i = 1; i < packed.size(); ++i) {
    split.headers.push_back(lines_.size());
    lines_.push_back({std::string(), false});
    lines_.push_back({"<<", false});
    lines_.push_back({std::string(), false});
    put_length(lines_.size() - 1, packed[i].size);
    lines_.push_back({">>", false});
    lines_.push_back({"stream", false});
    AddData(std::move(packed[i]));
    lines_.push_back({"endstream", false});
    lines_.push_back({"endobj", false});
  }
  if (!split.headers.empty()) split_streams_.push_back(std::move(split));
  marker_ = 0;
  pieces_sent_ = 0;
  split_ = false;
  pump_at_ = kPumpSize;
}

long long TpdfStrings::NumberPieces(long long next) {
  for (const SplitStream& split : split_streams_) {
    std::string references;
    for (const std::size_t header : split.headers) {
      std::string object;
      AppendInt(object, next);
      references += ' ';
      references += object;
      references += " 0 R";
      object += " 0 obj";
      lines_[header].text = std::move(object);
      ++next;
    }
    std::string& line = lines_[split.reference].text;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) throw EsgExportError("PDF stream reference without a value");
    line = line.substr(0, space + 1) + '[' + line.substr(space + 1) + references + ']';
  }
  split_streams_.clear();
  return next;
}

void TpdfStrings::EndStream() {
  if (marker_ == 0) throw EsgExportError("PDF stream closed without being opened");
  if (split_ && pieces_sent_ > 0) {
    EndSplitStream();
    return;
  }
  split_ = false;
  pump_at_ = kPumpSize;
  std::string_view data = buffer_;
  if (collected_->size > 0) {
    Collect();
    data = std::string_view(collected_->data, collected_->size);
  }
  TpdfSpill::Block packed = CompressStream(data, *spill_);
  collected_->Release();

  std::string length = "/Filter /FlateDecode /Length ";
  AppendInt(length, static_cast<long long>(packed.size));
  lines_[marker_].text = std::move(length);
  marker_ = 0;
  AddData(std::move(packed));
  lines_.push_back({"endstream", false});
  lines_.push_back({"endobj", false});
  buffer_.clear();
  if (buffer_.capacity() > kPumpSize * 2) buffer_.shrink_to_fit();
}

void TpdfStrings::Insert(std::size_t index, std::string line) {
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), {std::move(line), false});
  if (marker_ != 0 && index <= marker_) ++marker_;
  if (split_ && index <= split_reference_) ++split_reference_;
  for (SplitStream& split : split_streams_) {
    if (index <= split.reference) ++split.reference;
    for (std::size_t& header : split.headers) {
      if (index <= header) ++header;
    }
  }
}

void TpdfStrings::WriteTo(std::ostream& out) const {
  for (const LineEntry& line : lines_) {
    if (line.spilled) {
      spill_->CopyTo(out, line.spill_offset, line.spill_size);
    } else {
      out.write(line.text.data(), static_cast<std::streamsize>(line.text.size()));
    }
    out.write("\r\n", 2);
  }
}

// --- TFlate ---------------------------------------------------------------

void TFlate::PutByte(std::uint8_t b) {
  if (half_) {
    // Keep the nibble stream aligned: a byte after a half-byte spans two bytes.
    PutNibble(static_cast<std::uint8_t>(b >> 4));
    PutNibble(static_cast<std::uint8_t>(b & 0x0F));
    return;
  }
  target_->push_back(static_cast<char>(b));
}

void TFlate::PutNibble(std::uint8_t n) {
  n &= 0x0F;
  if (half_) {
    target_->back() = static_cast<char>(static_cast<std::uint8_t>(target_->back()) | n);
    half_ = false;
  } else {
    target_->push_back(static_cast<char>(n << 4));
    half_ = true;
  }
}

void TFlate::Flush() {
  if (half_) half_ = false;  // the low nibble of the last byte is already zero
}

// --- information strings ------------------------------------------------

namespace {

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid input gives U+FFFD
// and skips one byte.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

}  // namespace

int CodePointTo1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  // Positions 0x81, 0x8D, 0x8F, 0x90 and 0x9D hold the control characters of the
  // same number; the rest of 0x80..0x9F are typographic characters.
  static constexpr char32_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  for (int k = 0; k < 32; ++k) {
    if (kHigh[k] == cp) return 0x80 + k;
  }
  return -1;
}

namespace {
int To1252(char32_t cp) { return CodePointTo1252(cp); }
}  // namespace

std::string PdfInfoString(std::string_view utf8) {
  std::u32string cps;
  cps.reserve(utf8.size());
  bool fits = true;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, i);
    fits = fits && To1252(cp) >= 0;
    cps.push_back(cp);
  }
  std::string out;
  if (fits) {
    out.push_back('(');
    for (char32_t cp : cps) {
      const char c = static_cast<char>(To1252(cp));
      if (c == '\\' || c == '(' || c == ')') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back(')');
    return out;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  auto unit = [&out](char32_t u) {
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 0xF]);
  };
  out = "<FEFF";
  for (char32_t cp : cps) {
    if (cp >= 0x10000) {
      const char32_t v = cp - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(cp);
    }
  }
  out.push_back('>');
  return out;
}

std::string PdfTextString(std::u16string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  auto put = [&utf8](char32_t cp) {
    if (cp < 0x80) {
      utf8.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      utf8.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      put(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  return PdfInfoString(utf8);
}

void AppendFixed4(std::string& out, double value) {
  if (!std::isfinite(value)) value = 0.0;
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 4);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  while (text.size() > 1 && text.back() == '0') text.remove_suffix(1);
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text == "-0") text = "0";
  out.append(text);
}

}  // namespace plotwright
