// v10: check, make, convert, render and export the viewer's object files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <map>
#include <new>

#include "commands.h"
#include "files/reports.h"
#include "messages.h"
#include "mesh/orient.h"
#include "files/ending_signals.h"
#include "progress.h"

namespace {

// Declares the five commands and their options, lets the parser fill the locals bound to them, and
// hands the result to the one run function whose command was given. The options are bound by
// reference, so those locals must outlive the parse. The first word is examined by hand before the
// parse, to name a wrong one plainly. Usage errors return 2; otherwise the run function's status
// goes back to main, which sets up signals before and checks standard output after.
int run_command(int argc, char** argv) {
  CLI::App app{"v10: make, check, convert, render and export object files for the lorquith viewer", "v10"};
  app.set_version_flag("--version", std::string("v10 ") + V10_VERSION);
  app.require_subcommand(1);
  // The command given, for the parser's messages: "v10: convert: OUT is required".
  std::string command_named;
  // The parser's messages quote the arguments: they are shown as any text from outside.
  app.failure_message([&command_named](const CLI::App* parser, const CLI::Error& error) {
    // The simple message is the error's text followed by a line end and a hint about help. Only
    // the quoted text goes through shown_text; the tail is cut off by length and put back
    // unchanged, which holds only while the message begins with that text.
    const std::string said = CLI::FailureMessage::simple(parser, error), what = error.what();
    return "v10: " + (command_named.empty() ? std::string() : command_named + ": ") + shown_text(what, what.size()) +
           said.substr(what.size());
  });
  const char force_help[] = "Write the output whatever its name says and whatever file it replaces";

  std::vector<std::string> info_files;
  auto* info = app.add_subcommand("info", "Read object files as the viewer does and report what it will show");
  info->add_option("FILE", info_files, "Object files")->required();

  std::string shape, make_out;
  std::string shape_list;
  for (const auto& name : shape_names()) shape_list += (shape_list.empty() ? "" : ", ") + name;
  auto* make = app.add_subcommand("make", "Write a primitive object (" + shape_list + ")");
  make->add_option("SHAPE", shape, "The shape: " + shape_list)->required();
  make->add_option("OUT", make_out, "The object file to write")->required();
  bool make_force = false;
  make->add_flag("--force", make_force, force_help);
  // Each shape checks the options it takes and their ranges; the listing below says which.
  const std::map<std::string, std::string> option_help = {
      {"--size", "Size in whole units: half the edge of tetrahedron and cube, else the corners' distance from the centre"},
      {"--segments", "Sphere and torus: steps around the axis; prism: the same as --sides"},
      {"--rings", "Sphere: steps from pole to pole"},
      {"--sides", "Torus: steps around the tube; prism: the corners of each cap"}};
  // A map, because the parser keeps a reference to each value until it parses: adding further
  // names to a std::map never moves the values already there, as growing a vector would.
  std::map<std::string, int32_t> shape_values;
  for (const auto& name : shape_option_names()) {
    // at() throws for a name without help text, so an option added to shape_option_names needs an
    // entry in option_help too.
    make->add_option(name, shape_values[name], option_help.at(name))->type_name("N");
  }
  make->footer(describe_shapes());

  std::string convert_in, convert_out;
  ConvertCommand convert_command;
  // An alias, not a copy: what the parser writes through it lands in the convert_command that
  // run_convert receives.
  ConvertOptions& convert_options = convert_command.conversion;
  auto* convert = app.add_subcommand("convert", "Convert a mesh (OBJ, STL, PLY, glTF, OFF, ..., or an object file) to an object file");
  convert->add_option("IN", convert_in, "The mesh to read")->required();
  // Not marked required, since --in-place stands in for it; the check that one of the two was
  // given comes after the parse.
  auto* convert_to = convert->add_option("OUT", convert_out, "The object file to write (not IN itself)");
  auto* in_place = convert->add_flag("--in-place", convert_command.in_place,
                                     "Mend the object file IN itself, instead of writing OUT: rewound, turned, "
                                     "centred and scaled as any source")
                       ->excludes(convert_to);
  // Set before the parse, so it stands when --radius is not given.
  convert_options.radius = safe_radius;
  convert->add_flag("-q,--quiet", convert_command.quiet, "Report nothing but errors, and no progress");
  convert->add_flag("--force", convert_command.force, force_help);
  auto* radius = convert->add_option("--radius", convert_options.radius, "Scale the farthest corner to this distance")
                     ->check(CLI::Range(1, static_cast<int>(safe_radius)));
  convert->add_flag("--keep-size", convert_options.keep_size,
                    "Neither centre nor scale: keep the coordinates, rounded to whole units")
      ->excludes(radius);
  // A check accepts by returning an empty string, and anything else becomes the error text. The
  // axis and sign found here are thrown away: the option keeps its text, and axes_for parses it
  // again.
  convert->add_option("--up", convert_options.up, "The source's up axis (x, y, z, -x, ...): it goes to the screen's up")
      ->check([](const std::string& text) {
        int axis = 0, sign = 1;
        return parse_axis(text, axis, sign) ? std::string() : "an axis: x, y, z, -x, -y or -z";
      });
  // The option is kept because its count tells an explicit --yaw 0 from none: the first keeps the
  // front where it is, the second lets orient look for the largest outline.
  auto* yaw = convert->add_option("--yaw", convert_options.yaw,
                                  "Turn this many degrees about the up axis (counter-clockwise seen from above) "
                                  "instead of showing the front or the largest outline at the first frame")
                  ->check(CLI::Range(-360.0, 360.0));
  // The angle is a starting point: convert_mesh raises it by 10 degrees at a time while the copied
  // corners would exceed max_vertices. From 150 it tries 160 and 170, and at 180 sharpens nothing.
  convert->add_option("--crease", convert_options.crease,
                      "Keep edges sharper than this many degrees sharp (default " +
                          std::to_string(static_cast<int>(default_crease)) + "; 180: none)")
      ->check(CLI::Range(0.0, 180.0));

  std::string export_in, export_out;
  auto* exporter = app.add_subcommand("export", "Write an object file as Wavefront OBJ");
  exporter->add_option("FILE", export_in, "The object file to read")->required();
  exporter->add_option("OUT", export_out, "The OBJ file to write")->required();
  bool export_force = false;
  exporter->add_flag("--force", export_force, force_help);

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
  auto* gif = render->add_option(
      "--gif", render_options.gif,
      "Write an animated GIF (- for standard output) of what the viewer shows at each refresh (70.086 Hz), at its "
      "real times: GIF delays are whole hundredths of at least 2, so pictures that follow sooner are dropped "
      "(512 refreshes become about 365 images) and the total time is kept");
  auto* png = render->add_option("--png", render_options.png,
                                 "Write each frame drawn as an indexed PNG in this folder: frame-00000.png, ...; "
                                 "frames of a longer earlier run there are removed");
  gif->excludes(png);
  render->add_option("--scale", render_options.scale, "Draw each pixel N times as wide and high (default 1)")
      ->check(CLI::Range(1, largest_render_scale));
  render->add_option("--aspect", render_options.aspect,
                     "1:1 (default): square pixels, 320x200; 4:3: as the VGA showed it, each pixel 5 wide and 6 "
                     "high (1600x1200, times --scale)")
      ->check(CLI::IsMember({"1:1", "4:3"}));
  // As --gif and --png exclude each other, --fades is refused with --png as well.
  render->add_flag("--fades", render_options.fades,
                   "Begin and end the GIF with the viewer's fade-in and fade-out, as its own recording does")
      ->needs(gif);
  render->add_flag("-q,--quiet", render_options.quiet, "Report nothing but errors, and no progress");
  render->add_flag("--force", render_options.force, force_help);

  // Say which word is wrong rather than that a command is missing.
  const char commands[] = "info, make, convert, render or export (or --help)";
  // Must come before argv[1] is read: with no arguments it is null, and a string cannot be built
  // from that.
  if (argc < 2) {
    std::cerr << "v10: give a command: " << commands << "\n";
    return 2;
  }
  const std::string first = argv[1];
  if (first[0] != '-') {
    // The empty filter asks for every declared command; called without an argument,
    // get_subcommands gives only those already parsed, and nothing is parsed yet.
    for (const auto* command : app.get_subcommands({})) {
      if (command->get_name() == first) command_named = first;
    }
    if (command_named.empty()) {
      std::cerr << "v10: unknown command '" << shown_text(first) << "': try " << commands << "\n";
      return 2;
    }
  } else if (first != "-h" && first != "--help" && first != "--version") {
    std::cerr << "v10: unknown option '" << shown_text(first) << "': give a command first: " << commands << "\n";
    return 2;
  }

  try {
    // Requests for help and the version arrive as exceptions derived from ParseError, so their
    // handlers must stand before its own. For them exit prints the text and returns 0; for real
    // errors it prints the message, and its own code is replaced by 2.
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
    ShapeOptions given;
    // Every name has a value here, 0 when it was not typed, so the count decides what is passed
    // on: make_shape can then tell --size 0 from no --size.
    for (const auto& [name, value] : shape_values) {
      if (make->get_option(name)->count() > 0) given[name] = value;
    }
    return run_make(shape, make_out, given, make_force);
  }
  if (*convert) {
    // The parser's own error is built by hand, so a missing OUT reads like any other missing
    // argument.
    if (convert_to->count() == 0 && in_place->count() == 0) {
      app.exit(CLI::RequiredError(convert_to->get_name()));
      return 2;
    }
    if (convert_command.in_place) convert_out = convert_in;
    // Must be set before run_convert, since the yaw value alone does not say whether it was asked
    // for.
    convert_options.yaw_given = yaw->count() > 0;
    try {
      return run_convert(convert_in, convert_out, convert_command);
    } catch (const std::bad_alloc&) {
      report_error(convert_in, "the mesh is too large to convert: memory ran out");
      return 2;
    }
  }
  if (*exporter) return run_export(export_in, export_out, export_force);
  if (*render) return run_render(render_in, render_options);
  return 2;
}

}  // namespace

// Progress is stopped before standard output is checked. A command that succeeded still ends with
// 2 if its output could not be written.
int main(int argc, char** argv) {
  // A signal that ends a command removes what it was writing.
  ending_signals_install();
  const int status = run_command(argc, argv);
  progress_stop();
  // What a command said on standard output is part of what it did.
  return standard_output_written() ? status : 2;
}
