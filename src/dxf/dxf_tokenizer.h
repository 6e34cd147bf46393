// Group reader of DXF files: turns the bytes of a text or binary DXF file into
// a stream of (group code, value) pairs. The whole file is held in one buffer
// and scanned in place; values are parsed only in the form a caller asks for.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plotwright {

// What a group code's value is, in text DXF.
enum class TdxfValueKind : uint8_t {
  Other = 0,
  Integer = 1,
  Float = 2,
  String = 4,
  Handle = 8,
};

// The value kind of a text DXF group code (Other outside -5..1071).
TdxfValueKind DxfValueKind(int code);

// The 22 bytes that open a binary DXF file.
inline constexpr std::string_view kBinaryDxfSentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

// How a file's bytes are to be read.
struct TdxfFormat {
  bool binary = false;
  int codeWidth = 0;      // binary only: 1 or 2 bytes per group code
  size_t dataOffset = 0;  // first byte of the group data
};

// Looks at the opening bytes of a file: text, or binary with 1- or 2-byte codes.
TdxfFormat DetectDxfFormat(std::string_view bytes);

// Bytes the reader appends to a file's buffer (a line end and two zeros);
// a buffer with this much spare capacity is not copied again.
inline constexpr size_t kDxfBufferPadding = 4;

class TdxfReader {
 public:
  // Takes the file's bytes; groups are read from `dataOffset` on.
  explicit TdxfReader(std::vector<char> file, size_t dataOffset = 0);
  virtual ~TdxfReader();
  TdxfReader(const TdxfReader&) = delete;
  TdxfReader& operator=(const TdxfReader&) = delete;

  // Advances to the next group. At the end of the data the group is the
  // synthetic (0, "SEQEND") that closes every open sequence.
  virtual void Next();

  int Code() const { return code_; }
  // The raw value text of the current group (for text DXF the whole value line,
  // blanks included).
  virtual std::string_view StringValue() const;
  virtual int32_t IntValue() const;
  virtual double FloatValue() const;
  virtual uint64_t HandleValue() const;
  // The current value is the text "EOF", or the data is exhausted.
  bool IsEOF() const;

  // 999 comments, upper-cased, in file order.
  const std::vector<std::string>& Comments() const { return comments_; }
  std::string LastComment() const;
  void AddComment(std::string_view text);

  // Lines consumed so far (text DXF), for error messages.
  int LineCount() const { return lineCount_; }
  // Bytes consumed so far from the start of the data.
  size_t Position() const { return static_cast<size_t>(cursor_ - dataStart_); }
  size_t DataSize() const { return static_cast<size_t>(dataEnd_ - dataStart_); }
  virtual bool IsBinary() const { return false; }

  // A flag another thread may set to end the load early: the reader then
  // behaves as if the data had ended.
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }

 protected:
  void SetEndOfData();
  // Gives the pages behind the cursor back to the system once reading has
  // gone far enough past them (called at the start of Next).
  void ReleaseReadPages() {
    if (static_cast<size_t>(cursor_ - buffer_.data()) >= nextRelease_) ReleaseReadPagesNow();
  }
  bool StopRequested() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

  std::vector<char> buffer_;
  const char* dataStart_ = nullptr;
  const char* dataEnd_ = nullptr;
  const char* cursor_ = nullptr;

  int32_t code_ = 0;
  int32_t intValue_ = 0;
  double floatValue_ = 0.0;
  uint64_t handleValue_ = 0;
  const char* valueStart_ = nullptr;
  size_t valueLength_ = 0;
  TdxfValueKind kind_ = TdxfValueKind::Other;
  int lineCount_ = 0;

 private:
  void ReleaseReadPagesNow();

  const std::atomic<bool>* stop_ = nullptr;
  std::vector<std::string> comments_;
  // Offsets into buffer_: bytes before released_ are given back; the next
  // release is due when the cursor reaches nextRelease_.
  size_t released_ = 0;
  size_t nextRelease_ = 0;
};

class TdxfBinReader : public TdxfReader {
 public:
  TdxfBinReader(std::vector<char> file, size_t dataOffset, int codeWidth);

  void Next() override;
  std::string_view StringValue() const override;
  int32_t IntValue() const override;
  double FloatValue() const override;
  uint64_t HandleValue() const override;
  bool IsBinary() const override { return true; }
  int CodeWidth() const { return codeWidth_; }

 private:
  int codeWidth_;
  std::string chunkText_;           // hexadecimal text of the current binary chunk
  mutable std::string numberText_;  // text of a numeric value, made on demand
};

// A reader of the right kind for the file's bytes.
std::unique_ptr<TdxfReader> CreateDxfReader(std::vector<char> file);

// Number parsers of text DXF values, on text that ends in a CR or LF (the
// reader's buffer guarantees one). Each returns false (value 0) when the line
// is not a well-formed number; `end` receives the position after the number
// and its trailing blanks, or the line end when it was not a number.
// Magnitudes beyond the range of a double read as 0.
bool ParseDxfInt(const char* p, const char*& end, int32_t& value);
bool ParseDxfFloat(const char* p, const char*& end, double& value);
bool ParseDxfHandle(const char* p, const char*& end, uint64_t& value);

// Value text conversions used when a group's kind does not match the value asked
// for: blanks trimmed, 0 when the text is no number.
int32_t DxfTextToInt(std::string_view text);
double DxfTextToFloat(std::string_view text);
uint64_t DxfTextToHandle(std::string_view text);

}  // namespace plotwright
