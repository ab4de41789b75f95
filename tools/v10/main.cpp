// v10: check, make, convert, render and export the viewer's object files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "commands.h"
#include "host/ending_signals.h"

void report_error(const std::string& context, const std::string& message) {
  std::cerr << "v10: " << context << ": " << message << "\n";
}

int run_make(const std::string& shape, const std::string& out, const ShapeOptions& options) {
  Object object;
  std::string reason;
  if (!make_shape(shape, options, object, reason)) {
    report_error(shape, reason);
    return 2;
  }
  if (!write_file_replacing(out, encode_object(object), reason)) {
    report_error(out, reason);
    return 2;
  }
  std::printf("%s: %s, %zu vertices, %zu faces, radius %.1f\n", out.c_str(), shape.c_str(), object.vertices.size(),
              object.faces.size(), object_radius(object));
  return 0;
}

int main(int argc, char** argv) {
  // A signal that ends a command removes what it was writing.
  ending_signals_install();
  CLI::App app{"v10: make, check, convert, render and export object files for the lorquith viewer"};
  app.set_version_flag("--version", std::string("v10 ") + V10_VERSION);
  app.require_subcommand(1);

  std::vector<std::string> info_files;
  auto* info = app.add_subcommand("info", "Read object files as the viewer does and report what it will show");
  info->add_option("FILE", info_files, "Object files")->required();

  std::string shape, make_out;
  ShapeOptions shape_options;
  std::string shape_list;
  for (const auto& name : shape_names()) shape_list += (shape_list.empty() ? "" : ", ") + name;
  auto* make = app.add_subcommand("make", "Write a primitive object (" + shape_list + ")");
  make->add_option("SHAPE", shape, "The shape: " + shape_list)->required();
  make->add_option("OUT", make_out, "The object file to write")->required();
  make->add_option("--size", shape_options.size,
                   "Size in whole units: half the edge of tetrahedron and cube, else the distance of the corners")
      ->check(CLI::Range(1, 32767));
  make->add_option("--segments", shape_options.segments, "Sphere and torus: steps around; prism: the cap's corners")
      ->check(CLI::Range(3, 600));
  make->add_option("--rings", shape_options.rings_or_sides, "Sphere: steps from pole to pole")->check(CLI::Range(2, 600));
  make->add_option("--sides", shape_options.rings_or_sides, "Torus: steps around the tube; prism: the cap's corners")->check(CLI::Range(3, 600));

  std::string convert_in, convert_out;
  ConvertOptions convert_options;
  auto* convert = app.add_subcommand("convert", "Convert a mesh (OBJ, STL, PLY, glTF, OFF, ...) to an object file");
  convert->add_option("IN", convert_in, "The mesh to read")->required();
  convert->add_option("OUT", convert_out, "The object file to write")->required();
  convert_options.radius = safe_radius;
  convert->add_flag("-q,--quiet", convert_options.quiet, "Report nothing but errors");
  auto* radius = convert->add_option("--radius", convert_options.radius, "Scale the farthest corner to this distance")
                     ->check(CLI::Range(1, static_cast<int>(safe_radius)));
  convert->add_flag("--keep-size", convert_options.keep_size,
                    "Neither centre nor scale: keep the coordinates, rounded to whole units")
      ->excludes(radius);

  std::string export_in, export_out;
  auto* exporter = app.add_subcommand("export", "Write an object file as Wavefront OBJ");
  exporter->add_option("FILE", export_in, "The object file to read")->required();
  exporter->add_option("OUT", export_out, "The OBJ file to write")->required();

  std::string render_in;
  RenderOptions render_options;
  auto* render = app.add_subcommand(
      "render", "Run the viewer headless on an object file and write what it shows: a GIF or PNG frames");
  render->add_option("FILE", render_in, "The object file to show")->required();
  render->add_option("--frames", render_options.frames,
                     "Frames to draw, the first at angles 0, 0, 0 (default " +
                         std::to_string(default_render_frames) +
                         ": angle_x turns twice, angle_z four times and angle_y stops one step short of its "
                         "third reset to 0, so the GIF loops with no visible jump; the angles repeat exactly "
                         "only after " + std::to_string(full_angle_cycle) + " frames)")
      ->check(CLI::Range(int64_t{1}, full_angle_cycle));
  auto* gif = render->add_option("--gif", render_options.gif,
                                 "Write an animated GIF at the viewer's speed, one frame per refresh (70.086 Hz)");
  auto* png = render->add_option("--png", render_options.png,
                                 "Write each frame drawn as an indexed PNG in this folder: frame-00000.png, ...");
  gif->excludes(png);
  render->add_flag("--fades", render_options.fades,
                   "Begin and end the GIF with the viewer's fade-in and fade-out, as its own recording does")
      ->needs(gif);

  // Say which word is wrong rather than that a command is missing.
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    for (const auto* command : app.get_subcommands({})) known = known || command->get_name() == argv[1];
    if (!known) {
      std::cerr << "v10: unknown command '" << argv[1] << "': try info, make, convert, render or export (or --help)\n";
      return 2;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }

  if (*info) return run_info(info_files);
  if (*make) {
    // The prism's corner count arrives as --segments or --sides; both mean the same there.
    if (shape == "prism" && shape_options.segments == 0) shape_options.segments = shape_options.rings_or_sides;
    return run_make(shape, make_out, shape_options);
  }
  if (*convert) return run_convert(convert_in, convert_out, convert_options);
  if (*exporter) return run_export(export_in, export_out);
  if (*render) return run_render(render_in, render_options);
  return 2;
}
