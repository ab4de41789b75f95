// The subcommands. Each returns the exit status: 0 done, 1 done with warnings, 2 error.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mesh/convert_mesh.h"
#include "shapes.h"

int run_info(const std::vector<std::string>& files);
// force: write out whatever its name says and whatever file it replaces (outputs.h).
int run_make(const std::string& shape, const std::string& out, const ShapeOptions& options, bool force);
int run_export(const std::string& in, const std::string& out, bool force);

// How convert is run: the conversion, what the command says, and whether it may
// write over its source.
struct ConvertCommand {
  ConvertOptions conversion;
  bool quiet = false;     // nothing reported but errors
  bool in_place = false;  // mend the object file read: out is in
  bool force = false;     // write out whatever its name says and whatever file it replaces
};
int run_convert(const std::string& in, const std::string& out, const ConvertCommand& command);

// Frames drawn by default: angle_x turns twice and angle_z four times, and
// angle_y stands one step before its reset to 0, so the first frame follows the
// last almost as the viewer's next frame would. The angles themselves repeat
// only after 256 * 171 frames.
constexpr int64_t default_render_frames = 512;
constexpr int64_t full_angle_cycle = 256 * 171;

struct RenderOptions {
  int64_t frames = default_render_frames;  // drawn, the first at angles 0, 0, 0
  std::string gif;                         // the animated GIF to write, or empty
  std::string png;                         // the folder of PNG frames, or empty
  bool fades = false;                      // the GIF begins and ends with the viewer's fades
  int32_t scale = 1;                       // each pixel drawn scale x scale (at 1:1)
  std::string aspect = "1:1";              // "4:3": each pixel 5 x 6 per unit of scale, as the VGA showed it
  bool quiet = false;                      // nothing reported but errors
  bool force = false;                      // write whatever the names say and whatever files are replaced
};
// The largest --scale: a 4:3 frame is then 12800x9600.
constexpr int32_t largest_render_scale = 8;
int run_render(const std::string& file, const RenderOptions& options);
