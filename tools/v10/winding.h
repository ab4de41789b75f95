// Which way the faces of an object turn, as the viewer sees them.
#pragma once
#include <cstdint>
#include <vector>

#include "mesh/object.h"

// Exact: the first three corners' cross product is zero.
bool first_three_collinear(const Object& object, const std::vector<int32_t>& face);

struct WindingReport {
  std::vector<int32_t> inward_faces;  // faces whose first three corners turn into a closed surface
  int32_t open_edges = 0;             // edges that only one face has
  int32_t shared_edges = 0;           // edges that more than two faces have
  std::vector<int32_t> against_neighbours;  // faces of open surfaces turned against most of their surface
  int32_t open_faces = 0;             // faces on surfaces that are not closed
  int32_t unchecked_faces = 0;        // faces on closed surfaces that enclose no volume
  int32_t two_sided_faces = 0;        // faces with a back face of their own: seen from both sides
};

// For every closed surface of the object (each edge shared by exactly two faces),
// the faces are put in one orientation by walking across their shared edges; the
// sign of the enclosed volume then tells outside from inside. A face is wound the
// wrong way when its first three corners turn against the outward side of its
// polygon. A surface that is not closed has no inside: there a face is only
// judged against the side that most faces of its surface show. A face and another on
// the same corners in reverse order show both sides, whichever way they turn: they
// are left out of the surfaces.
WindingReport check_winding(const Object& object);
