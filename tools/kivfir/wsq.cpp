// kivfir wsq encode / decode: a grey image to a WSQ file and back, through the library's codec.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "image_io.h"
#include "wsq/wsq_adapter.h"

namespace kivfir {
namespace {

struct WsqOptions {
  std::string input;
  std::string output;
  double bitrate = 0.75;
  RawSize size;
  bool quiet = false;
};

int RunEncode(const WsqOptions& a) {
  const Image image = LoadImage(a.input, a.size);
  std::vector<uint8_t> stream(image.pixels.size());
  int32_t length = 0;
  const int32_t code = kiv::WsqEncodeImage(stream.data(), float(a.bitrate), image.pixels.data(),
                                           image.width, image.height, 8, &length);
  if (code != 0)
    Fail("WSQ compression of " + a.input + " failed (codec code " + std::to_string(code) + ")");
  std::string error;
  if (!WriteFileAtomically(a.output, stream.data(), size_t(length), &error)) Fail(error);
  std::printf("%s: %d bytes, %dx%d, %.3f bits per pixel\n", a.output.c_str(), length, image.width,
              image.height, 8.0 * length / double(image.pixels.size()));
  return kExitDone;
}

int RunDecode(const WsqOptions& a) {
  const Image image = LoadImage(a.input, RawSize{});
  SaveImage(a.output, image);
  std::printf("%s: %dx%d\n", a.output.c_str(), image.width, image.height);
  return kExitDone;
}

}  // namespace

CommandRun DefineWsq(CLI::App* kivfir) {
  CLI::App* c = kivfir->add_subcommand("wsq", "WSQ files: encode an image, decode a stream");
  c->require_subcommand(1);
  auto e = std::make_shared<WsqOptions>();
  CLI::App* encode = c->add_subcommand("encode", "A grey image to a WSQ file");
  encode->add_option("image", e->input, "The image")->required()->type_name("IMAGE");
  encode->add_option("-o,--output", e->output, "The WSQ file")->required()->type_name("OUT.wsq");
  encode->add_option("--bitrate", e->bitrate, "Bits per pixel, 0.01..8 (default 0.75)")
      ->check(CLI::Range(0.01, 8.0).description(""))
      ->type_name("B");
  AddRawSize(encode, &e->size);
  AddQuiet(encode, &e->quiet);
  auto d = std::make_shared<WsqOptions>();
  CLI::App* decode = c->add_subcommand("decode", "A WSQ file to a grey image");
  decode->add_option("stream", d->input, "The WSQ file")->required()->type_name("IN.wsq");
  decode->add_option("-o,--output", d->output, "The image to write")
      ->required()
      ->type_name("IMAGE");
  AddQuiet(decode, &d->quiet);
  return [encode, e, d] { return encode->parsed() ? RunEncode(*e) : RunDecode(*d); };
}

}  // namespace kivfir
