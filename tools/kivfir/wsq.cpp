// kivfir wsq encode / decode: a grey image to a WSQ file and back, through the library's codec.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "image_io.h"
#include "support/status.h"
#include "write_output.h"
#include "wsq/wsq_adapter.h"

namespace kivfir {
namespace {

struct WsqOptions {
  std::string input;
  std::string output;
  double bitrate = 0.75;
  ReadOptions read;
  bool quiet = false;
};

// Messages go to stderr when the output itself is standard output.
FILE* MessageStream(const std::string& output) { return output == "-" ? stderr : stdout; }

int RunEncode(const WsqOptions& a) {
  if (a.output != "-" && FormatFromPath(a.output) != ImageFormat::kWsq)
    UsageError("the WSQ file " + a.output + " needs the extension .wsq");
  RefuseOutputAmongInputs(a.output, {a.input});
  const Image image = LoadImage(a.input, a.read);
  std::vector<uint8_t> stream;
  std::string error;
  if (!EncodeWsqFile(image, a.bitrate, &stream, &error)) Fail(a.input + ": " + error);
  if (!WriteOutput(a.output, stream, &error)) Fail(error);
  if (!a.quiet)
    std::fprintf(MessageStream(a.output), "%s: %zu bytes, %dx%d, %.3f bits per pixel, %g ppi\n",
                 OutputName(a.output).c_str(), stream.size(), image.width, image.height,
                 8.0 * double(stream.size()) / double(image.pixels.size()), image.ppi);
  return kExitDone;
}

int RunDecode(const WsqOptions& a) {
  const ImageFormat format = OutputImageFormat(a.output);
  RefuseOutputAmongInputs(a.output, {a.input});
  ReadOptions read = a.read;
  read.format = ImageFormat::kWsq;
  const Image image = LoadImage(a.input, read);
  SaveImage(a.output, image, format);
  if (!a.quiet)
    std::fprintf(MessageStream(a.output), "%s: %dx%d\n", OutputName(a.output).c_str(), image.width,
                 image.height);
  return kExitDone;
}

}  // namespace

CommandRun DefineWsq(CLI::App* kivfir) {
  CLI::App* c = kivfir->add_subcommand("wsq", "WSQ files: encode an image, decode a stream");
  c->require_subcommand(1);
  auto e = std::make_shared<WsqOptions>();
  CLI::App* encode = c->add_subcommand("encode", "A grey image to a WSQ file");
  AddRequired(encode, "image", &e->input, "The image, - for standard input", "IMAGE");
  AddRequired(encode, "-o,--output", &e->output, "The WSQ file, - for standard output", "OUT.wsq");
  AddDecimal(encode, "--bitrate", &e->bitrate, 0.01, 8.0, "Bits per pixel, 0.01..8 (default 0.75)",
             "B");
  AddImageInputOptions(encode, &e->read);
  AddQuiet(encode, &e->quiet);
  auto d = std::make_shared<WsqOptions>();
  CLI::App* decode = c->add_subcommand("decode", "A WSQ file to a grey image");
  AddRequired(decode, "stream", &d->input, "The WSQ file, - for standard input", "IN.wsq");
  decode
      ->add_option("-o,--output", d->output,
                   "The image to write (format from the extension; - writes PGM to standard "
                   "output)")
      ->required()
      ->type_name("IMAGE");
  AddReadLimit(decode, &d->read.readLimit);
  AddWholeNumber(decode, "--max-pixels", &d->read.pixelBudget, 1, INT64_MAX,
                 "Refuse streams declaring more pixels (default 268435456)");
  AddQuiet(decode, &d->quiet);
  return [encode, e, d] { return encode->parsed() ? RunEncode(*e) : RunDecode(*d); };
}

}  // namespace kivfir
