// Makes the material preview's two images: "reflect", the surroundings a shiny sphere
// mirrors (a sky that brightens to the horizon over a darker floor), and "backgrnd", the
// checkerboard seen around and through the sphere. Both 256 x 256, written as binary PPM,
// which the raster file library reads. A build tool: preview_images REFLECT BACKGRND.
#include <cstdio>

namespace {

constexpr int kSide = 256, kHorizon = 128, kSquare = 32;

template <typename F>
bool write_image(const char* path, F pixel) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      unsigned char p[3];
      pixel(x, y, p);
      std::fwrite(p, 1, 3, f);
    }
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: preview_images REFLECT BACKGRND\n");
    return 2;
  }
  const bool reflect = write_image(argv[1], [](int, int y, unsigned char* p) {
    if (y < kHorizon) {  // sky: deep blue at the top to pale at the horizon
      p[0] = (unsigned char)(60 + 170 * y / kHorizon);
      p[1] = (unsigned char)(110 + 130 * y / kHorizon);
      p[2] = (unsigned char)(200 + 50 * y / kHorizon);
    } else {  // floor: grey brown, darker towards the bottom
      const int d = y - kHorizon;
      p[0] = (unsigned char)(120 - 70 * d / kHorizon);
      p[1] = (unsigned char)(100 - 60 * d / kHorizon);
      p[2] = (unsigned char)(80 - 50 * d / kHorizon);
    }
  });
  const bool background = write_image(argv[2], [](int x, int y, unsigned char* p) {
    const bool light = ((x / kSquare) + (y / kSquare)) % 2 == 0;
    p[0] = p[1] = p[2] = light ? 200 : 90;
  });
  if (!reflect || !background) {
    std::fprintf(stderr, "preview_images: cannot write the images\n");
    return 1;
  }
  return 0;
}
