#!/usr/bin/python3
"""How close `v10 convert` comes to its source, beside a stock quadric decimation to 300 triangles.

Each mesh is read with Assimp (all meshes, node transforms applied: bench/source_obj), converted with `v10 convert` and
exported back with `v10 export`, and decimated with Open3D's simplify_quadric_decimation after its
corners are welded. Each result is measured against the source by the symmetric Chamfer distance:
each taken as a set (a triangle
met twice, such as a back face, counts once), both centred on their area centroid and scaled to unit RMS radius over the surface, the result in its
best rigid placement, the mean of the distances of 5,000 area-uniform points of each surface to the
other surface, both ways, in % of that radius.

Usage: bench/likeness.py BUILD [MODELS_DIR] [--jobs N] [--only NAME ...]
"""
import argparse
import concurrent.futures
import itertools
import multiprocessing
import os
import statistics
import subprocess
import sys
import tempfile

import numpy as np
import open3d as o3d

MODELS = "/usr/share/assimp/models"
# Varied real meshes nobody here made: engines, buildings, animals, figures, scenes of many parts,
# lettering, a mesh that needs no reduction.
MESHES = [
    "OBJ/spider.obj",
    "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb",
    "X3D/ComputerKeyboard.x3d",
    "IFC/AC14-FZK-Haus.ifc",
    "FBX/spider.fbx",
    "Collada/duck.dae",
    "glTF/CesiumMilkTruck/CesiumMilkTruck.gltf",
    "BLEND/SuzanneSubdiv_252.blend",
    "BLEND/Suzanne_248.blend",
    "STL/Wuson.stl",
    "OBJ/regr01.obj",
    "MS3D/jeep1.ms3d",
    "Q3D/E-AT-AT.q3o",
    "SIB/heffalump.sib",
    "Collada/teapots.DAE",
    "X/BCN_Epileptic.X",
    "3DS/test1.3ds",
    "3DS/fels.3ds",
    "PLY/cube.ply",
    "AC/SphereWithLight.ac",
    "IQM/mrfixit.iqm",
    "BLEND/HUMAN.blend",
    "ASE/MotionCaptureROM.ase",
    "STL/sphereWithHole.stl",
    "Collada/earthCylindrical.DAE",
]
TRIANGLES = 300
SAMPLES = 5000


def read_source(source_obj, path, work):
    """The source's triangles, every mesh placed by its nodes."""
    obj = os.path.join(work, "source.obj")
    subprocess.run([source_obj, path, obj], check=True)
    return read_obj(obj)


def read_obj(path):
    """An OBJ's vertices and its convex polygons as fans of triangles. A polygon on the corner
    positions of an earlier one (a back face, whose fan may cut it along the other diagonal)
    is left out."""
    vertices, triangles, seen = [], [], set()
    with open(path) as obj:
        for line in obj:
            words = line.split()
            if not words:
                continue
            if words[0] == "v":
                vertices.append([float(w) for w in words[1:4]])
            elif words[0] == "f":
                corners = [int(w.split("/")[0]) - 1 for w in words[1:]]
                key = tuple(sorted(tuple(vertices[c]) for c in corners))
                if key in seen:
                    continue
                seen.add(key)
                for k in range(1, len(corners) - 1):
                    triangles.append([corners[0], corners[k], corners[k + 1]])
    return np.array(vertices, dtype=np.float64), np.array(triangles, dtype=np.int64)


def as_set(vertices, triangles):
    """The surface as a set of points: corners at one position are one, and a triangle met
    twice (a copy in the source, a back face) counts once, so neither weighs its area double."""
    vertices, number = np.unique(vertices, axis=0, return_inverse=True)
    triangles = number.reshape(-1)[triangles]
    triangles = triangles[(triangles[:, 0] != triangles[:, 1]) & (triangles[:, 1] != triangles[:, 2]) &
                          (triangles[:, 0] != triangles[:, 2])]
    _, first = np.unique(np.sort(triangles, axis=1), axis=0, return_index=True)
    return vertices, triangles[np.sort(first)]


def normalised(vertices, triangles):
    """Centred on the area centroid, at unit RMS radius over the surface."""
    a, b, c = (vertices[triangles[:, k]] for k in range(3))
    area = np.linalg.norm(np.cross(b - a, c - a), axis=1) / 2
    centroid = (area[:, None] * (a + b + c) / 3).sum(axis=0) / area.sum()
    v = vertices - centroid
    a, b, c = (v[triangles[:, k]] for k in range(3))
    # The mean of |x|^2 over a triangle.
    square = (np.einsum("ij,ij->i", a, a) + np.einsum("ij,ij->i", b, b) + np.einsum("ij,ij->i", c, c) +
              np.einsum("ij,ij->i", a, b) + np.einsum("ij,ij->i", b, c) + np.einsum("ij,ij->i", c, a)) / 6
    radius = np.sqrt((area * square).sum() / area.sum())
    return v / radius


def area_samples(vertices, triangles, count, rng):
    a, b, c = (vertices[triangles[:, k]] for k in range(3))
    area = np.linalg.norm(np.cross(b - a, c - a), axis=1)
    chosen = rng.choice(len(triangles), size=count, p=area / area.sum())
    u, w = rng.random(count), rng.random(count)
    flip = u + w > 1
    u[flip], w[flip] = 1 - u[flip], 1 - w[flip]
    return a[chosen] + u[:, None] * (b[chosen] - a[chosen]) + w[:, None] * (c[chosen] - a[chosen])


class Surface:
    def __init__(self, vertices, triangles, rng):
        self.vertices, self.triangles = vertices, triangles
        self.samples = area_samples(vertices, triangles, SAMPLES, rng)
        self.scene = o3d.t.geometry.RaycastingScene()
        # Triangles without area trip an assertion in the closest-point query, and add nothing.
        a, b, c = (vertices[triangles[:, k]] for k in range(3))
        solid = np.linalg.norm(np.cross(b - a, c - a), axis=1) > 1e-12
        self.scene.add_triangles(o3d.core.Tensor(vertices.astype(np.float32)),
                                 o3d.core.Tensor(triangles[solid].astype(np.uint32)))

    def closest(self, points):
        answer = self.scene.compute_closest_points(o3d.core.Tensor(points.astype(np.float32)))
        return answer["points"].numpy().astype(np.float64)


def rotations():
    """The 24 turns that take axes to axes."""
    for order in itertools.permutations(range(3)):
        for signs in itertools.product((1, -1), repeat=3):
            m = np.zeros((3, 3))
            for row, (column, sign) in enumerate(zip(order, signs)):
                m[row, column] = sign
            if np.linalg.det(m) > 0:
                yield m


def chamfer(source, result, rotation, translation, count=SAMPLES):
    """Mean of both ways' point-to-surface distances with the result placed by rotation, translation."""
    placed = result.samples[:count] @ rotation.T + translation
    to_source = np.linalg.norm(source.closest(placed) - placed, axis=1)
    back = (source.samples[:count] - translation) @ rotation  # into the result's frame
    to_result = np.linalg.norm(result.closest(back) - back, axis=1)
    return (to_source.mean() + to_result.mean()) / 2


def best_placement(source, result):
    """The rigid placement of the result nearest the source: each axis turn tried, the best few refined
    by iterating closest points both ways."""
    starts = sorted(((chamfer(source, result, r, np.zeros(3), 500), i, r) for i, r in enumerate(rotations())),
                    key=lambda s: s[:2])[:3]
    best = None
    for _, _, rotation in starts:
        translation = np.zeros(3)
        for _ in range(30):
            placed = result.samples @ rotation.T + translation
            near_source = source.closest(placed)
            back = (source.samples - translation) @ rotation
            # Pairs (result point, source point), both ways, solved for by Kabsch.
            p = np.concatenate([result.samples, result.closest(back)])
            q = np.concatenate([near_source, source.samples])
            rotation, translation = kabsch(p, q)
        d = chamfer(source, result, rotation, translation)
        if best is None or d < best:
            best = d
    return best


def kabsch(p, q):
    """The rotation and translation taking points p nearest points q."""
    pc, qc = p.mean(axis=0), q.mean(axis=0)
    u, _, vt = np.linalg.svd((p - pc).T @ (q - qc))
    d = np.sign(np.linalg.det(vt.T @ u.T))
    rotation = vt.T @ np.diag([1, 1, d]) @ u.T
    return rotation, qc - pc @ rotation.T


def decimated(vertices, triangles):
    mesh = o3d.geometry.TriangleMesh(o3d.utility.Vector3dVector(vertices), o3d.utility.Vector3iVector(triangles))
    # Welded at equal positions, rid of triangles without area (they stall the decimation).
    mesh.remove_duplicated_vertices()
    mesh.remove_degenerate_triangles()
    if len(mesh.triangles) > TRIANGLES:
        mesh = mesh.simplify_quadric_decimation(TRIANGLES)
    mesh.remove_unreferenced_vertices()
    return np.asarray(mesh.vertices, dtype=np.float64), np.asarray(mesh.triangles, dtype=np.int64)


def rounded(vertices, triangles):
    """The source as the conversion places it (the middle of its box at the origin, the farthest corner
    just within the safe radius), rounded to whole units: the least a result can be off."""
    v = vertices - (vertices.min(axis=0) + vertices.max(axis=0)) / 2
    return np.round(v * ((372 - 0.87) / np.linalg.norm(v, axis=1).max())), triangles


def ours(v10, path, work):
    object_file, obj = os.path.join(work, "out.v10"), os.path.join(work, "out.obj")
    subprocess.run([v10, "convert", "-q", path, object_file], check=False, capture_output=True)
    if not os.path.exists(object_file):
        return None
    subprocess.run([v10, "export", object_file, obj], check=True, capture_output=True)
    return read_obj(obj)


def measure(job):
    v10, source_obj, models, name = job
    path = os.path.join(models, name)
    rng = np.random.default_rng(27)
    with tempfile.TemporaryDirectory() as work:
        vertices, triangles = read_source(source_obj, path, work)
        converted = ours(v10, path, work)
    vertices, triangles = as_set(vertices, triangles)
    source = Surface(normalised(vertices, triangles), triangles, rng)
    figures = {"name": name, "faces": len(triangles)}
    results = (("ours", converted), ("decimated", decimated(vertices, triangles)),
               ("rounded", rounded(vertices, triangles)))
    for key, result in results:
        if result is None or len(result[1]) == 0:
            figures[key] = None
            continue
        result = as_set(*result)
        figures[key] = 100 * best_placement(source, Surface(normalised(*result), result[1], rng))
    return figures


def is_worse(row):
    """Farther than the decimator, where that is farther than rounding alone: a mesh the decimator
    leaves as it is cannot come closer than its whole units."""
    if row["ours"] is None:
        return True
    return row["decimated"] is not None and row["ours"] > max(row["decimated"], row["rounded"]) + 0.005


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build folder, with tools/v10/v10 and bench/source_obj")
    parser.add_argument("models", nargs="?", default=MODELS)
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--only", nargs="*", default=None)
    args = parser.parse_args()
    names = [n for n in MESHES if not args.only or any(o in n for o in args.only)]
    build = os.path.abspath(args.build)
    jobs = [(os.path.join(build, "tools/v10/v10"), os.path.join(build, "bench/source_obj"), args.models, n)
            for n in names]
    # Open3D's threads do not survive a fork.
    with concurrent.futures.ProcessPoolExecutor(args.jobs, mp_context=multiprocessing.get_context("spawn")) as pool:
        rows = list(pool.map(measure, jobs))
    print(f"{'mesh':56} {'triangles':>9} {'ours %':>7} {'decim. %':>8} {'rounding %':>10}")
    for row in rows:
        shown = [f"{row[k]:.2f}" if row[k] is not None else "-" for k in ("ours", "decimated", "rounded")]
        mark = " *" if is_worse(row) else ""
        print(f"{row['name']:56} {row['faces']:9} {shown[0]:>7} {shown[1]:>8} {shown[2]:>10}{mark}")
    for key, label in (("ours", "ours"), ("decimated", "quadric decimation")):
        values = [r[key] for r in rows if r[key] is not None]
        print(f"{label}: median {statistics.median(values):.2f} %, worst {max(values):.2f} %")
    worse = sum(1 for r in rows if is_worse(r))
    print(f"ours farther than the decimator and the rounding (*) on {worse} of {len(rows)}")
    processor = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), "?")
    print(f"processor: {processor}")


if __name__ == "__main__":
    sys.exit(main())
