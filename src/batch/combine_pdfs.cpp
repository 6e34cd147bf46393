#include <unistd.h>

#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <system_error>

#include "batch/batch_error.h"
#include "batch/batch_run.h"
#include "batch/product.h"

namespace plotwright {

namespace fs = std::filesystem;

void CombinePdfs(const std::vector<fs::path>& inputs, const fs::path& output,
                 const TsgExportParams& params) {
  if (inputs.empty()) throw EBatchError("there is no PDF to combine");
  const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    throw EBatchError("the folder of the combined PDF does not exist: " + folder.string());
  }

  QPDF combined;
  combined.setSuppressWarnings(true);
  combined.processFile(inputs.front().c_str());

  // Pages taken from the other documents stay tied to them until the write.
  std::vector<std::unique_ptr<QPDF>> sources;
  QPDFPageDocumentHelper pages(combined);
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    auto source = std::make_unique<QPDF>();
    source->setSuppressWarnings(true);
    source->processFile(inputs[i].c_str());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*source).getAllPages()) {
      pages.addPage(page, false);
    }
    sources.push_back(std::move(source));
  }

  QPDFObjectHandle trailer = combined.getTrailer();
  QPDFObjectHandle info = trailer.getKey("/Info");
  if (!info.isDictionary()) {
    info = combined.makeIndirectObject(QPDFObjectHandle::newDictionary());
    trailer.replaceKey("/Info", info);
  }
  const std::string name(kProductName);
  const std::string creator = name + " (" + std::string(kProductWebAddress) + ")";
  const std::string producer = name + " ";
  info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(params.Title));
  info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(params.Author));
  info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(params.Subject));
  info.replaceKey("/Keywords", QPDFObjectHandle::newUnicodeString(params.Keywords));
  info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(creator));
  info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(producer));

  // Written beside the target and renamed over it only when complete, so a
  // failure never leaves a truncated file or destroys an earlier one.
  fs::path partial = output;
  partial += ".part" + std::to_string(getpid());
  try {
    QPDFWriter writer(combined, partial.c_str());
    writer.write();
  } catch (...) {
    fs::remove(partial, ec);
    throw;
  }
  fs::rename(partial, output, ec);
  if (ec) {
    const std::string reason = ec.message();
    fs::remove(partial, ec);
    throw EBatchError("cannot write " + output.string() + ": " + reason);
  }
}

}  // namespace plotwright
