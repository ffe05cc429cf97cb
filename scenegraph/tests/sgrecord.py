"""An independent encoder of graph records, written from the record layout.

Usage: sgrecord.py <class name> <tag> <version> <resource name> <uint32 field>...
Prints the hex of a record holding one resource with no dependencies and no inner
objects, whose block is its class header, the resource-base part, then the fields.

       sgrecord.py shpe <resource name> <version> <option>...
Prints the hex of the record of a shape of that version. Options, in record order:
list=a,b,... (the level list, version 7+), name=<level>:<text> (a level by name, version
8+), ref=<level>:<group>,<instance>,<high> (a level by reference to that "_gmnd" key),
null=<level> (a null reference), bind=<part>:<material>:<names joined by +>:<value>[:all],
hostile=<levels|bindings|list|names> (that count replaced by 0x40000000).

       sgrecord.py shaperef <resource name> <version> <geometry name> <weights> <bytes>
Prints the hex of a resource collection whose one child is a shape reference node (named
Body, the third object) of that version showing a version-8 shape (the second object,
read before the node) that names its level-0 geometry; the node stores that many weights
1, 2, ... (with names from version 21), that many zero material bytes and, from version
20, the colour 0x11223344.

       sgrecord.py node <resource name> <node name> [reversed]
Prints the hex of the record of a test node resource whose node carries a skin, a data
list holding a value of every kind, and bone data (in that list order, or the reverse).

       sgrecord.py tagnode <resource name> <tag text> <node part version>
Prints the hex of the record of a test node resource whose node carries one tag (no
name is stored below node part version 4).

       sgrecord.py bonenode <resource name> <bone block version>
Prints the hex of the record of a test node resource named Bone whose node carries bone
data (axes 1, 2, 0, factor 2, identity rotation).

       sgrecord.py deepnode <resource name> <depth>
Prints the hex of the record of a test node resource named Deep whose data list nests
lists depth deep around one Bool.

       sgrecord.py taghash <text>
Prints the tag hash of the text: CRC-32/MPEG-2 (crcmod) of the text with ASCII letters
folded to lower case, as eight hex digits.

       sgrecord.py cres <resource name> <version> <user value> <child>...
Prints the hex of the record of a resource collection whose children are listed in the
given order; a child is C:<name> (a plain group node) or T:<name>:<x>,<y>,<z> (a
transform node with that translation, identity rotation, no bone). Version 6 adds the
obsolete string after the user value.

       sgrecord.py cresinstance <resource name> <group> <instance> <high instance> <user value>
Prints the hex of the record of a collection holding one child: an instance named Inst
of the collection with the given key (its one dependency).

       sgrecord.py instanceblock <node name> <dependency index> <user value>
Prints the hex of the block of an instance node alone.

       sgrecord.py crestree <resource name> <shape>
Prints the hex of a collection whose group nodes form the shape: chain:<n> (a chain n
deep), self (a node lists itself), cycle (two nodes list each other), shared (two nodes
list one child), root (a node lists the collection), null (a null child reference),
ownsource and deepsource (an instance of the collection itself, one or three levels down).

       sgrecord.py gmdc <resource name> <version> [nobones]
Prints the hex of the record of a geometry data container (fixed contents: a dense and a
sparse element and a per-vertex one, one list with class index arrays, two groups, two
bones, a morph target pair, a bounding mesh and a bone mesh after a null slot) as a
record of that version writes it: versions 1 and 2 write index arrays as int32 values
with bits above the low 16 set, versions 1 to 3 mesh indices as uint32 values likewise,
version 1 groups without bone data. With nobones the groups carry no bone palette. With
bad=<rule> one field breaks that rule: format, kind, bytes, entry, list, vertex, class,
mesh, count (see gmdc_block). With face the container is the face mesh instead (see
face_gmdc_block): positions, normals and texture coordinates of two triangles.

       sgrecord.py txmt <resource name> <version> <material name> <type> <entry>...
Prints the hex of the record of a material definition as that version writes it: an
entry is P:<name>=<value> (a property) or T:<name> (a texture name), each kept in the
order given. Versions below 8 add an obsolete string after the material name ("old");
versions 8 and below store no texture list. bad=props or bad=textures writes a count of
0x7fffffff there instead.
       sgrecord.py light <kind> <resource name> [<field>...]
Prints the hex of the record of one light. Standard kinds (ambient, directional, point,
spot) take: group, diffuse scale, relative specular scale, r,g,b, then their own floats
(point: falloff, range; spot: falloff, cone angle, penumbra, range). envcube takes the
texture name, the version and (version 2+) sixteen floats; fog and drawstate take none.

       sgrecord.py view <resource name> <version>
Prints the hex of the record of a viewer ("_view") of that version with fixed contents:
materials mirror, (absent), glass; viewport 0.1, 0.2, 0.5, 0.6; window 0, 0, 1, 1; near 2,
far 50, field of view 0.8, pixel aspect 0.75, depth 0.1 to 0.9, offset 0.05, -0.05;
orthographic with extents -2, 2, -1, 1. Versions below 17 carry the words 7, 1.5, 2.5,
3.5, 4.5, 5.5, 9 after the node part.

       sgrecord.py viewernode <resource name> <version> <projection type>
Prints the hex of a resource collection whose one child is a viewer reference node (named
Eye, translated to (1, 2, 3)) with one view. From version 12 the view is its own: the
type, (version 14) the target-aspect flag true, viewport 0, 0, 1, 1, window 0, 0, 1, 1, near
1, far 100, pixel aspect 1, depth 0 to 1, field of view 1, offsets and extents 0, eye
offset identity rotation and translation (0, -5, 0), the matrix 1..16 (version 12 always,
later only for type 2), materials glass and (absent). Before version 12 the view refers to
a viewer (the third object, the version-17 viewer above), from version 10 followed by the
eye offset (10: identity 3 x 3 rotation, 11: identity quaternion) and (0, -5, 0).

       sgrecord.py recursivenode <resource name>
Prints the hex of a resource collection whose one child is a recursive viewer reference
node (named Mirror, translated to (1, 2, 3), version 1) with materials mirror, (absent),
glass.

       sgrecord.py lightnode <resource name> <version> <kind> <override> [<field>...]
Prints the hex of a resource collection whose one child is a light reference node (named
Lamp, translated to (1, 2, 3), flag byte 7) showing a light of the kind (fields as for
light) that is the record's third object; with override 1 the node embeds a copy of the
same light as its override. Version 9 writes the light after a presence count of 1.

       sgrecord.py anim <resource name> <object> [bad=<rule>]
Prints the hex of the record of a test holder resource (cTestChannelHolder) whose block
embeds one animation object with fixed contents: type:<F1|F2|F3|F4|XYZ|Q> (a channel
type), data:<type> (a channel value), cubic:<version> (a rotation cubic-key shared channel),
frames (a position uniform-frame shared channel), hair:<version> (a hair function shared
channel "hair_l" linked to the chain "head", of mode 0 with every parameter set, wind and
still on), events, eventsunsorted or eventlist (an event channel or list of three keys).
Rules: count (a count far beyond the record), mode (a hair mode of 7), nan (a hair inertia
that is NaN), type (a channel value whose type field names an event key), keyclass (an
event list entry naming a channel value).

       sgrecord.py animres <resource name> <version> [strategy=<7dof|lookat|none>] [chain=<version>] [hair=1] [bad=<rule>]
Prints the hex of the record of an editable animation (cAnimResource) of that version
with fixed contents: an event channel of three keys, a bone target (kind 1) holding the
rotation cubic-key channel and one IK chain (two IK targets, first bone id 0x12345678),
and a face target (kind 7) holding the uniform-frame channel (with hair=1 also the hair
channel of "anim ... hair:2"); objects in the order the writer finds them. Rules: count (a target count far beyond the record), strategy (the
chain embeds class 0x5afeed72 as its strategy), twotargets (the resource lists the bone
target twice), twochannels (the face target lists the bone target's channel), twoiktargets
(the chain lists its first IK target twice), chaincount (a chain target count far beyond
the record).

       sgrecord.py ansc <resource name> <version> [bad=count]
Prints the hex of the record of an animation scene of that version with two entries
(10: a_idle on obj1 under par at bone, other; 50: a_wave on obj2) and the scene string
"scene" (version 4 and later).

       sgrecord.py cine <resource name> <version> [bad=count]
Prints the hex of the record of a cinematic scene of that version: scene string "cine",
(version 3: the strings d1 and d2), actors Bob (required, bob_sg, groups 5, auto create,
model, anims) and Ann (auto origin), scene value B 7 and (version 2 and later) A 3.
"""
import struct
import sys


def varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def string(text):
    data = text if isinstance(text, bytes) else text.encode("utf-8")
    return varint(len(data)) + data


def header(name, tag, version):
    return string(name) + struct.pack("<II", tag, version)


def record(class_name, tag, version, resource_name, fields):
    block = header(class_name, tag, version) + header("cSGResource", 0, 2) + string(resource_name)
    block += b"".join(struct.pack("<I", f) for f in fields)
    return struct.pack("<IIII", 0xFFFF0001, 0, 1, tag) + block


GMDC_TAG = 0xac4f8687


def gmdc_block(resource, version, nobones, bad=""):
    """The block of the fixed container, written as that version writes it."""
    wide = version < 3
    high = 0x30000  # bits a wide array carries above the 16 kept

    def u16s(values):
        if wide:
            return struct.pack("<I", len(values)) + b"".join(struct.pack("<I", v + high) for v in values)
        return struct.pack("<I", len(values)) + b"".join(struct.pack("<H", v) for v in values)

    def mesh(vertices, indices):
        out = struct.pack("<II", len(vertices), len(indices))
        out += b"".join(struct.pack("<3f", *v) for v in vertices)
        if version < 4:
            out += b"".join(struct.pack("<I", i + high) for i in indices)
        else:
            out += b"".join(struct.pack("<H", i) for i in indices)
        return out

    block = header("cGeometryDataContainer", GMDC_TAG, version) + header("cSGResource", 0, 2) + string(resource)
    # id, usage, format, class kind, values, element indices
    pos_format = 5 if bad == "format" else 2
    elements = [
        (0x5b830781, 0, pos_format, 0, struct.pack("<12f", 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0), []),
        (0x5c4afc5c, 3, 0, 0, struct.pack("<2f", 0.25, 0.75), [1, 3]),
        (0xfbd70111, 0, 4, 4 if bad == "kind" else 3, struct.pack("<4I", 1, 2, 3, 4), []),
    ]
    block += struct.pack("<I", 0x7FFFFFFF if bad == "count" else len(elements))
    for eid, usage, fmt, kind, values, indices in elements:
        count = len(values) // [4, 8, 12, 16, 4, 4][fmt] + (1 if bad == "bytes" and eid == 0xfbd70111 else 0)
        block += struct.pack("<6I", count, eid, usage, fmt, kind, len(values)) + values + u16s(indices)
    block += struct.pack("<I", 1)
    entries = [0, 1, 3] if bad == "entry" else [0, 1, 2]
    positions = [4, 2, 1, 0] if bad == "class" else [3, 2, 1, 0]
    block += u16s(entries) + struct.pack("<II", 4, 3) + u16s(positions) + u16s([]) + u16s([0, 0, 0, 0])
    groups = [(2, 1 if bad == "list" else 0, "Body", [0, 1, 2, 2, 3, 4 if bad == "vertex" else 0], -1, [5, 7]),
              (0, 0, "subset1", [1, 2], 4, [])]
    block += struct.pack("<I", len(groups))
    for prim, lst, name, indices, flags, bones in groups:
        block += struct.pack("<II", prim, lst) + string(name) + u16s(indices) + struct.pack("<i", flags)
        if version >= 2:
            bones = [] if nobones else bones
            block += u16s(bones)  # the count, then the values: no second count
    block += struct.pack("<I", 2)
    block += struct.pack("<7f", 0, 0, 0, 1, 1, 2, 3) + struct.pack("<7f", 0, 0.6, 0, 0.8, -1, 0, 0.5)
    block += struct.pack("<I", 1) + string("Body") + string("smile")
    block += mesh([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], [0, 1, 2, 2, 3, 4 if bad == "mesh" else 0])
    block += struct.pack("<I", 2) + struct.pack("<I", 0) + mesh([(0, 0, 1), (1, 0, 1), (0, 1, 1)], [0, 1, 2])
    return block


# The face mesh: a unit square of four vertices, its far corner raised, cut into two
# triangles that share the edge 1-2.
FACE_POSITIONS = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (1.0, 1.0, 0.5)]
FACE_NORMALS = [(0.0, 0.0, 1.0), (0.0, 0.0, 1.0), (0.0, 0.0, 1.0), (0.0, 0.6, 0.8)]
FACE_TEXCOORDS = [(0.0, 0.0), (0.25, 0.25), (0.5, 0.5), (0.75, 0.75)]
FACE_INDICES = [0, 1, 2, 2, 1, 3]


def face_gmdc_block(resource, version):
    """The block of a face container as that version writes it: positions (position
    class), normals (per vertex) and texture coordinates (surface class, addressed in
    reverse) in one list of four vertices, one triangle-list group "face", no bones,
    morph targets or meshes."""
    wide = version < 3
    high = 0x30000

    def u16s(values):
        if wide:
            return struct.pack("<I", len(values)) + b"".join(struct.pack("<I", v + high) for v in values)
        return struct.pack("<I", len(values)) + b"".join(struct.pack("<H", v) for v in values)

    block = header("cGeometryDataContainer", GMDC_TAG, version) + header("cSGResource", 0, 2) + string(resource)
    elements = [
        (0x5B830781, 2, 0, b"".join(struct.pack("<3f", *v) for v in FACE_POSITIONS)),
        (0x3B83078B, 2, 3, b"".join(struct.pack("<3f", *v) for v in FACE_NORMALS)),
        (0xBB8307AB, 1, 1, b"".join(struct.pack("<2f", *v) for v in reversed(FACE_TEXCOORDS))),
    ]
    block += struct.pack("<I", len(elements))
    for eid, fmt, kind, values in elements:
        count = len(values) // [4, 8, 12, 16, 4][fmt]
        block += struct.pack("<6I", count, eid, 0, fmt, kind, len(values)) + values + u16s([])
    block += struct.pack("<I", 1) + u16s([0, 1, 2]) + struct.pack("<II", 4, 3)
    block += u16s([0, 1, 2, 3]) + u16s([3, 2, 1, 0]) + u16s([])
    block += struct.pack("<I", 1) + struct.pack("<II", 2, 0) + string("face") + u16s(FACE_INDICES)
    block += struct.pack("<i", 0)
    if version >= 2:
        block += u16s([])
    # No bones, no morph target names, no bounding mesh (a vertex count of 0), no bone meshes.
    return block + struct.pack("<IIII", 0, 0, 0, 0)


def graph_record(tag, block):
    """A record holding one resource (class tag) with no dependencies: its block as given."""
    return struct.pack("<IIII", 0xFFFF0001, 0, 1, tag) + block


# The test node resource of the scene-graph tests: its node is embedded in its block.
NODE_RESOURCE = ("cTestNodeResource", 0x7E5A0003, 1)
TEST_NODE = ("cTestNode", 0x7E5A0002, 1)
TAG = ("cTagExtension", 0x9A809646, 2)
SKIN = ("cSkinExtension", 0xFCA0E8B3, 1)
BONE_DATA = ("cBoneDataExtension", 0xE9075BC5, 4)
DATA_LIST = ("cDataListExtension", 0x6A836D56, 1)
KINDS = {"Bool": 1, "Sint32": 2, "Float32": 3, "Vector2f": 4, "Vector3f": 5, "String": 6, "List": 7,
         "Quaternionf": 8, "ByteArray": 9}


def local_reference(index):
    return struct.pack("<BBI", 1, 0, index)


def node_part(references, name, version=4):
    """The object-graph node part: header, extension count, references, name (version 4+)."""
    part = header("cObjectGraphNode", 0, version) + struct.pack("<I", len(references))
    part += b"".join(local_reference(i) for i in references)
    return part + (string(name) if version >= 4 else b"")


def extension_block(info, fields):
    return header(*info) + header("cExtension", 0, 3) + fields


def tag_block(text):
    return extension_block(TAG, string(text))


def skin_block(name, user_value):
    return extension_block(SKIN, string(name) + struct.pack("<I", user_value))


def bone_data_block(axes, factor, rotation, version=4):
    fields = struct.pack("<iiif", *axes, factor)
    if version >= 4:
        fields += struct.pack("<4f", *rotation)
    return extension_block((BONE_DATA[0], BONE_DATA[1], version), fields)


def data_node(kind, name, value):
    """One data-list node: kind byte, name, value; a List value is a list of nodes."""
    out = struct.pack("<B", KINDS[kind]) + string(name)
    if kind == "Bool":
        return out + struct.pack("<B", 1 if value else 0)
    if kind == "Sint32":
        return out + struct.pack("<i", value)
    if kind == "String":
        return out + string(value)
    if kind == "List":
        return out + struct.pack("<I", len(value)) + b"".join(data_node(*child) for child in value)
    if kind == "ByteArray":
        return out + struct.pack("<I", len(value)) + bytes(value)
    floats = [value] if kind == "Float32" else value
    return out + struct.pack("<%df" % len(floats), *floats)


def data_list_block(root):
    return extension_block(DATA_LIST, data_node(*root))


def node_resource_record(resource_name, node_name, extensions, node_version=4):
    """The record of a test node resource whose node lists the extensions (class info,
    block) in list order: they are the objects after the resource, in that order."""
    ids = [NODE_RESOURCE[1]] + [info[1] for info, _ in extensions]
    block = header(*NODE_RESOURCE) + header("cSGResource", 0, 2) + string(resource_name)
    block += struct.pack("<I", TEST_NODE[1]) + header(*TEST_NODE)
    block += node_part(range(1, len(extensions) + 1), node_name, node_version)
    out = struct.pack("<III", 0xFFFF0001, 0, len(ids)) + b"".join(struct.pack("<I", i) for i in ids)
    return out + block + b"".join(block for _, block in extensions)


SAMPLE_DATA = ("List", "ik", [
    ("Bool", "on", True), ("Sint32", "count", -7), ("Float32", "speed", 2.5),
    ("Vector2f", "uv", [0.25, -1.0]), ("Vector3f", "pos", [1.0, 2.5, -3.0]), ("String", "label", "abc"),
    ("List", "targets", [("String", "hand", "l_hand"), ("List", "empty", [])]),
    ("Quaternionf", "turn", [0.0, 0.0, 0.6, 0.8]), ("ByteArray", "bytes", [0, 1, 255]),
])


def sample_node_record(resource_name, node_name, reverse=False):
    extensions = [
        (SKIN, skin_block("Gold", 7)),
        (DATA_LIST, data_list_block(SAMPLE_DATA)),
        (BONE_DATA, bone_data_block((0, 7, 2), 0.5, (0.0, 0.6, 0.0, 0.8))),
    ]
    return node_resource_record(resource_name, node_name, extensions[::-1] if reverse else extensions)


# The tree nodes and the resource collection.
COMPOSITION = ("cCompositionTreeNode", 0, 11)
COMPOSITION_CLASS = 0xFC700D40
TRANSFORM = ("cTransformNode", 0x65246462, 7)
RESOURCE_NODE = ("cResourceNode", 0xE519C933, 7)
NO_BONE = 0x7FFFFFFF


def null_reference():
    return b"\x00"


def external_reference(index):
    return struct.pack("<BBI", 1, 1, index)


def tree_part(name, children):
    """The composition part: header, node part (no extensions), child references in
    record order (each an object index, or None for a null reference)."""
    part = header(*COMPOSITION) + node_part([], name) + struct.pack("<I", len(children))
    return part + b"".join(null_reference() if c is None else local_reference(c) for c in children)


def transform_block(name, children, translation, rotation=(0.0, 0.0, 0.0, 1.0), bone=NO_BONE):
    return header(*TRANSFORM) + tree_part(name, children) + struct.pack("<7fI", *translation, *rotation, bone)


def collection_block(resource_name, children, user_value, version=7):
    block = header(RESOURCE_NODE[0], RESOURCE_NODE[1], version) + b"\x01"
    block += header("cSGResource", 0, 2) + string(resource_name) + tree_part("", children)
    block += null_reference() + struct.pack("<I", user_value)
    return block + (string("obsolete") if version < 7 else b"")


def instance_block(name, dependency, user_value):
    return header(*RESOURCE_NODE) + b"\x00" + node_part([], name) + external_reference(dependency) + \
        struct.pack("<I", user_value)


def tree_record(objects, dependencies=()):
    """objects: (class id, block) with the collection first; dependencies: (group,
    instance, high instance, type)."""
    out = struct.pack("<II", 0xFFFF0001, len(dependencies))
    out += b"".join(struct.pack("<IIII", *dependency) for dependency in dependencies)
    out += struct.pack("<I", len(objects)) + b"".join(struct.pack("<I", c) for c, _ in objects)
    return out + b"".join(block for _, block in objects)


def child_object(spec):
    parts = spec.split(":")
    if parts[0] == "T":
        translation = [float(v) for v in parts[2].split(",")]
        return TRANSFORM[1], transform_block(parts[1], [], translation)
    return COMPOSITION_CLASS, tree_part(parts[1], [])


def collection_record(resource_name, version, user_value, specs):
    children = [child_object(spec) for spec in specs]
    root = collection_block(resource_name, list(range(1, len(children) + 1)), user_value, version)
    return tree_record([(RESOURCE_NODE[1], root)] + children)


def shaped_record(resource_name, shape):
    group = lambda children: (COMPOSITION_CLASS, tree_part("", children))
    if shape.startswith("chain:"):
        depth = int(shape[6:])
        nodes = [group([i + 2] if i + 1 < depth else []) for i in range(depth)]
        return tree_record([(RESOURCE_NODE[1], collection_block(resource_name, [1], 0))] + nodes)
    shapes = {
        "self": [[1], [1]],
        "cycle": [[1], [2], [1]],
        "shared": [[1, 2], [3], [3], []],
        "root": [[1], [0]],
        "null": [[None, 1], []],
    }
    if shape in ("ownsource", "deepsource"):
        # An instance whose source is the collection itself (a local reference to 0),
        # directly below it or three levels down with the links made bottom-up.
        instance = header(*RESOURCE_NODE) + b"\x00" + node_part([], "Inst") + local_reference(0) + \
            struct.pack("<I", 0)
        if shape == "ownsource":
            return tree_record([(RESOURCE_NODE[1], collection_block(resource_name, [1], 0)),
                                (RESOURCE_NODE[1], instance)])
        return tree_record([(RESOURCE_NODE[1], collection_block(resource_name, [3], 0)),
                            (RESOURCE_NODE[1], instance), group([1]), group([2])])
    lists = shapes[shape]
    objects = [(RESOURCE_NODE[1], collection_block(resource_name, lists[0], 0))]
    return tree_record(objects + [group(children) for children in lists[1:]])


TXMT_TAG = 0x49596978


def txmt_block(resource, version, name, material_type, entries, bad=""):
    """The block of a material definition as that version writes it."""
    block = header("cMaterialDefinition", TXMT_TAG, version) + header("cSGResource", 0, 2) + string(resource)
    block += string(name) + (string("old") if version < 8 else b"") + string(material_type)
    props = [e[2:].split("=", 1) for e in entries if e.startswith("P:")]
    textures = [e[2:] for e in entries if e.startswith("T:")]
    block += struct.pack("<I", 0x7FFFFFFF if bad == "props" else len(props))
    block += b"".join(string(k) + string(v) for k, v in props)
    if version >= 9:
        block += struct.pack("<I", 0x7FFFFFFF if bad == "textures" else len(textures))
        block += b"".join(string(t) for t in textures)
    return block


# Lights and light reference nodes.
LIGHTS = {
    "ambient": ("cAmbientLight", 0xC9C81B9B, 1),
    "directional": ("cDirectionalLight", 0xC9C81BA3, 1),
    "point": ("cPointLight", 0xC9C81BA9, 5),
    "spot": ("cSpotLight", 0xC9C81BAD, 5),
    "envcube": ("cEnvironmentCubeLight", 0x6A97042F, 2),
    "fog": ("cLinearFogLight", 0xAC06A66F, 1),
    "drawstate": ("cDrawStateLight", 0xAC06A676, 1),
}
LIGHT_NODE = ("cLightRefNode", 0x253D2018)


def resource_part(resource_name):
    return header("cSGResource", 0, 2) + string(resource_name)


def light_part(resource_name):
    """The cLightT block: resource part, then the referent part (a node part)."""
    return header("cLightT", 0, 1) + resource_part(resource_name) + header("cReferentNode", 0, 1) + node_part([], "")


def light_block(kind, resource_name, fields):
    name, tag, version = LIGHTS[kind]
    if kind == "envcube":
        version = int(fields[1])
        block = header(name, tag, version) + light_part(resource_name) + string(fields[0])
        return block + b"".join(struct.pack("<f", float(v)) for v in fields[2:])
    if kind in ("fog", "drawstate"):
        return header(name, tag, version) + light_part(resource_name)
    group, diffuse, specular, color = fields[0], float(fields[1]), float(fields[2]), fields[3]
    block = header(name, tag, version) + header("cStandardLightBase", 0, 11) + resource_part(resource_name)
    block += light_part(resource_name) + string(group) + struct.pack("<2f", diffuse, specular)
    block += struct.pack("<3f", *[float(v) for v in color.split(",")])
    return block + b"".join(struct.pack("<f", float(v)) for v in fields[4:])


def renderable_part(name, translation):
    transform = header(*TRANSFORM) + tree_part(name, []) + struct.pack("<7fI", *translation, 0, 0, 0, 1, NO_BONE)
    bounded = header("cBoundedNode", 0, 5) + transform + b"\x01"
    return header("cRenderableNode", 0, 5) + bounded + b"\x00" + struct.pack("<I", 1) + string("default") + \
        struct.pack("<I", 0) + b"\x01"


def light_node_block(version, light_index, override_block):
    block = header(LIGHT_NODE[0], LIGHT_NODE[1], version) + renderable_part("Lamp", (1.0, 2.0, 3.0))
    if version < 10:
        block += struct.pack("<I", 1)
    block += local_reference(light_index) + struct.pack("<B", 7)
    if version >= 10:
        block += b"\x01" if override_block is None else b"\x00"
    else:
        block += b"\x00" if override_block is None else b"\x01"
    return block + (b"" if override_block is None else override_block)


def light_node_record(resource_name, version, kind, override, fields):
    light = light_block(kind, "", fields)
    embedded = struct.pack("<I", LIGHTS[kind][1]) + light if override else None
    root = collection_block(resource_name, [1], 0)
    objects = [(RESOURCE_NODE[1], root), (LIGHT_NODE[1], light_node_block(version, 2, embedded)),
               (LIGHTS[kind][1], light)]
    return tree_record(objects)


SHAPE = ("cShape", 0xFC6EB1F7)
GMND_TYPE = 0x7BA3838C


def shape_block(resource_name, version, opts):
    """A shape's block and its dependencies; opts are (key, value) pairs in order (see
    the usage)."""
    hostile = [v for k, v in opts if k == "hostile"]
    count = lambda n, what: struct.pack("<I", HOSTILE_COUNT if what in hostile else n)
    block = header(SHAPE[0], SHAPE[1], version) + resource_part(resource_name)
    if version >= 5:
        block += header("cReferentNode", 0, 1) + node_part([], "")
    else:
        block += node_part([], "")
    if version >= 7:
        levels = [int(v) for k, val in opts if k == "list" for v in val.split(",") if v]
        block += count(len(levels), "list") + b"".join(struct.pack("<i", v) for v in levels)
    entries, dependencies = [], []
    for k, val in opts:
        if k not in ("name", "ref", "null"):
            continue
        level, _, rest = val.partition(":")
        entry = struct.pack("<I", int(level) & 0xFFFFFFFF) if version >= 6 else b""
        if version >= 8:
            entry += b"\x01" if k == "name" else b"\x00"
        if k == "name":
            entry += string(rest)
        elif k == "ref":
            group, instance, high = (int(v, 0) for v in rest.split(","))
            entry += external_reference(len(dependencies))
            dependencies.append((group, instance, high, GMND_TYPE))
        else:
            entry += null_reference()
        entries.append(entry)
    block += count(len(entries), "levels") + b"".join(entries)
    bindings = [val.split(":") for k, val in opts if k == "bind"]
    block += count(len(bindings), "bindings")
    for fields in bindings:
        part, material, names, value = fields[:4]
        names = [n for n in names.split("+") if n]
        block += string(part) + string(material) + (b"\x01" if fields[4:] == ["all"] else b"\x00")
        block += count(len(names), "names") + b"".join(string(n) for n in names) + struct.pack("<I", int(value, 0))
    return block, dependencies


def shape_record(resource_name, version, opts):
    block, dependencies = shape_block(resource_name, version, opts)
    out = struct.pack("<II", 0xFFFF0001, len(dependencies))
    out += b"".join(struct.pack("<IIII", *d) for d in dependencies)
    return out + struct.pack("<II", 1, SHAPE[1]) + block


SHAPE_REF_NODE = ("cShapeRefNode", 0x65245517)
SHAPE_REF_COLOR = 0x11223344


def shape_ref_block(name, version, shape_index, weights, material_bytes):
    """A shape reference node showing the shape object; it stores the weights 1, 2, ...
    (with names a0::b0, ... from version 21), that many zero material bytes and (from
    version 20) the colour SHAPE_REF_COLOR."""
    node = header(SHAPE_REF_NODE[0], SHAPE_REF_NODE[1], version) + renderable_part(name, (0.0, 0.0, 0.0))
    node += struct.pack("<I", 1) + local_reference(shape_index) + struct.pack("<II", 0, weights)
    node += b"".join(struct.pack("<f", float(i + 1)) for i in range(weights))
    if version >= 21:
        node += b"".join(string("a%d::b%d" % (i, i)) for i in range(weights))
    node += struct.pack("<I", material_bytes) + bytes(material_bytes)
    if version >= 20:
        node += struct.pack("<I", SHAPE_REF_COLOR)
    return node


def shape_ref_record(resource_name, version, geometry, weights, material_bytes):
    """A collection whose one child is a shape reference node (named Body, the record's
    third object) showing the second, a version-8 shape naming its level-0 geometry (read
    first, so the node finds its morph targets)."""
    shape, _ = shape_block("", 8, [("name", "0:" + geometry)])
    node = shape_ref_block("Body", version, 1, weights, material_bytes)
    root = collection_block(resource_name, [2], 0)
    return tree_record([(RESOURCE_NODE[1], root), (SHAPE[1], shape), (SHAPE_REF_NODE[1], node)])


def skin_record(resource_name, user_value, geometry):
    """A skin collection as characters wear them: transform nodes named after the
    skeleton's bones, "Spine" holding a shape reference node (Body) that shows a shape
    whose level 0 is the geometry, "Hand_L" holding nothing."""
    shape, _ = shape_block("", 8, [("name", "0:" + geometry)])
    node = shape_ref_block("Body", 21, 1, 0, 0)
    spine = transform_block("Spine", [2], (0.0, 0.5, 0.0))
    hand = transform_block("Hand_L", [], (0.25, 0.0, 0.0))
    root = collection_block(resource_name, [3, 4], user_value)
    return tree_record([(RESOURCE_NODE[1], root), (SHAPE[1], shape), (SHAPE_REF_NODE[1], node),
                        (TRANSFORM[1], spine), (TRANSFORM[1], hand)])


# Animation records: a holder resource embedding one object.
HOLDER = ("cTestChannelHolder", 0x7E5A0A01, 1)
CHANNEL_TYPES = {"F1": ("cChannelTypeF1", 0x3C163443, 1, None), "F2": ("cChannelTypeF2", 0x6D41B703, 2, None),
                 "F3": ("cChannelTypeF3", 0x9B071A30, 3, None), "F4": ("cChannelTypeF4", 0x1B115A91, 4, None),
                 "XYZ": ("cChannelTypeXYZ", 0x5B0AFF38, 3, "F3"), "Q": ("cChannelTypeQ", 0x1B115B24, 4, "F4")}
CHANNEL_DATA = ("cChannelData", 0x3B071A5B, 3)
EVENT_KEY = ("cEventKey", 0x3B427765, 5)
EVENT_LIST = ("cEventKeyList", 0x9B427BF9, 1)
EVENT_CHANNEL = ("cEventChannel", 0xBB426C5D, 1)
HOSTILE_COUNT = 0x40000000


def name_id(text):
    import crcmod

    crc32 = crcmod.mkCrcFun(0x104C11DB7, initCrc=0xFFFFFFFF, rev=False, xorOut=0)
    folded = bytes(c + 32 if 65 <= c <= 90 else c for c in text.encode("utf-8"))
    return crc32(folded) if text else 0


def mirrored(text):
    if text.startswith("l_"):
        return "r_" + text[2:]
    if text.startswith("r_"):
        return "l_" + text[2:]
    return text


def embedded(tag, block):
    return struct.pack("<I", tag) + block


def channel_type_block(kind):
    name, tag, _, base = CHANNEL_TYPES[kind]
    block = header(name, tag, 1)
    if base:
        block += header(CHANNEL_TYPES[base][0], CHANNEL_TYPES[base][1], 1)
    return block


def channel_type_field(kind):
    return embedded(CHANNEL_TYPES[kind][1], channel_type_block(kind))


def channel_data_block(kind, bad=""):
    count = CHANNEL_TYPES[kind][2]
    values = [1.5, -2.0, 3.25, 0.5][:count]
    if bad == "count":
        values.append(9.0)
    type_field = channel_type_field(kind)
    if bad == "type":
        type_field = embedded(EVENT_KEY[1], event_key_block(0.0, 1, ""))
    return (header(*CHANNEL_DATA) + type_field + struct.pack("<I", len(values)) +
            b"".join(struct.pack("<f", v) for v in values) + struct.pack("<I", 1))


def shared_part(name, kind, param, chain):
    return (header("cSharedChannel", 0xDB01A847, 8) + string(name) +
            struct.pack("<II", name_id(name), name_id(mirrored(name))) + channel_type_field(kind) +
            struct.pack("<I", param) + string(chain) + struct.pack("<I", 0))


CUBIC_KEYS = [[(0.0, 10.0, 1.0, 2.0), (100.0, 20.0, 0.0, 0.0)], [(0.0, -5.0, 0.0, 0.0)], []]


def cubic_block(version, bad=""):
    block = header("cSharedChannelCubicKeys", 0x5D35D710, version) + shared_part("l_Arm", "Q", 7, "neck")
    block += struct.pack("<B", 1) + (struct.pack("<B", 1) if version > 2 else b"")
    for keys in CUBIC_KEYS:
        count = HOSTILE_COUNT if bad == "count" and keys else len(keys)
        block += struct.pack("<I", count) + b"".join(struct.pack("<4f", *key) for key in keys)
    return block


def frames_block(bad=""):
    frames = [(0.0, 1.0, 2.0), (3.0, 4.0, 5.0), (6.0, 7.0, 8.0)]
    block = header("cSharedChannelUniformFrames", 0x5B1AA574, 5) + shared_part("root", "XYZ", 0, "")
    block += struct.pack("<II", HOSTILE_COUNT if bad == "count" else len(frames), 1)
    return block + b"".join(struct.pack("<3f", *frame) for frame in frames)


HAIR = ("cSharedChannelFunctionHair", 0x8C1EB8DC)
# Inertia, rest translation, rest rotation, minimum and maximum limits, offset, stiffness, damping.
HAIR_FLOATS = [2.0, 0.1, 0.2, 0.3, 0.0, 0.0, 0.38268343, 0.92387953, -0.5, -0.6, -0.7, 0.5, 0.6, 0.7,
               0.0, 0.0, -0.2, 30.0, 31.0, 32.0, 9.0, 8.0, 7.0]


def hair_block(version, bad=""):
    block = header(HAIR[0], HAIR[1], version) + shared_part("hair_l", "Q", 0, "head")
    floats = list(HAIR_FLOATS)
    if bad == "nan":
        floats[0] = float("nan")
    block += struct.pack("<i", 7 if bad == "mode" else 0) + struct.pack("<23f", *floats)
    return block + struct.pack("<B", 1) + (struct.pack("<B", 1) if version > 1 else b"")


def event_key_block(time, event_id, parameters):
    return header(*EVENT_KEY) + struct.pack("<fi", time, event_id) + string(parameters)


EVENT_KEYS = [(0.0, 3, ""), (50.0, 7, "a=1\n"), (100.0, 7, "side=L\n")]


def event_list_block(keys, bad=""):
    block = header(*EVENT_LIST) + struct.pack("<I", HOSTILE_COUNT if bad == "count" else len(keys))
    for i, key in enumerate(keys):
        if bad == "keyclass" and i == 1:
            block += embedded(CHANNEL_DATA[1], channel_data_block("F1"))
        else:
            block += embedded(EVENT_KEY[1], event_key_block(*key))
    return block


def anim_object(spec, bad):
    kind, _, argument = spec.partition(":")
    if kind == "type":
        return CHANNEL_TYPES[argument][1], channel_type_block(argument)
    if kind == "data":
        return CHANNEL_DATA[1], channel_data_block(argument, bad)
    if kind == "cubic":
        return 0x5D35D710, cubic_block(int(argument), bad)
    if kind == "frames":
        return 0x5B1AA574, frames_block(bad)
    if kind == "hair":
        return HAIR[1], hair_block(int(argument), bad)
    if kind == "eventlist":
        return EVENT_LIST[1], event_list_block(EVENT_KEYS, bad)
    keys = [EVENT_KEYS[1], EVENT_KEYS[2], EVENT_KEYS[0]] if kind == "eventsunsorted" else EVENT_KEYS
    return EVENT_CHANNEL[1], header(*EVENT_CHANNEL) + event_list_block(keys, bad)


def anim_record(resource_name, spec, bad=""):
    tag, block = anim_object(spec, bad)
    holder = header(*HOLDER) + header("cSGResource", 0, 2) + string(resource_name) + embedded(tag, block)
    return graph_record(HOLDER[1], holder)




ANIM_RESOURCE = ("cAnimResource", 0xFB00791D)
ANIM_TARGET = ("cAnimTarget", 0xA9DE45BA, 3)
IK_CHAIN = ("cIKChain", 0x7D55B13E)
IK_TARGET = ("cIKTarget", 0xEB2A8E03, 2)
STRATEGIES = {"7dof": ("cIKStrategy7DOF", 0x48EE7A41), "lookat": ("cIKStrategyLookAt", 0x09F9E87E)}
FIRST_BONE_ID = 0x12345678
IK_TARGETS = [(0, "l_foot", "l_foot_ikctr", "", "l_foot_ikctr", "l_foot_target"),
              (2, "l_heel", "l_heel_ikctr", "l_ankle", "", "")]


def ik_target_block(index, name, orientation, second, position, channel):
    ids = [name_id(t) for t in (name, mirrored(name), orientation, second, position, channel)]
    return (header(*IK_TARGET) + struct.pack("<i", index) + string(name) + string(orientation) + string(second) +
            string(position) + string(channel) + struct.pack("<6I", *ids))


def ik_chain_block(version, strategy, target_refs, bad=""):
    if bad == "strategy":
        strategy_field = embedded(0x5AFEED72, header("cSceneDBAnimSystem_PredictiveMap", 0x5AFEED72, 1))
    elif strategy == "none":
        strategy_field = struct.pack("<I", 0)
    else:
        name, tag = STRATEGIES[strategy]
        strategy_field = embedded(tag, header(name, tag, 1))
    first = struct.pack("<I", FIRST_BONE_ID)  # the bone named by its id's bytes
    block = header(IK_CHAIN[0], IK_CHAIN[1], version) + strategy_field
    block += string("l_leg") + string(first) + string("l_calf") + string("l_knee_ikpole")
    block += string("l_foot_aux") if version >= 8 else b""
    block += string("l_leg_ikchain") + struct.pack("<III", FIRST_BONE_ID, name_id("l_calf"), name_id("l_knee_ikpole"))
    block += struct.pack("<II", name_id("l_foot_aux"), name_id("r_foot_aux")) if version >= 8 else b""
    block += struct.pack("<I", name_id("l_leg_ikchain"))
    count = HOSTILE_COUNT if bad == "chaincount" else len(target_refs)
    return block + struct.pack("<I", count) + b"".join(local_reference(i) for i in target_refs)


def anim_target_block(name, kind, channels, chains):
    block = header(*ANIM_TARGET) + string(name) + struct.pack("<II", kind, len(channels))
    block += b"".join(local_reference(i) for i in channels)
    return block + struct.pack("<I", len(chains)) + b"".join(local_reference(i) for i in chains)


def anim_resource_block(resource_name, version, target_refs, bad=""):
    block = header(ANIM_RESOURCE[0], ANIM_RESOURCE[1], version) + header("cSGResource", 0, 2) + string(resource_name)
    block += string("walk") + string("speed=2\n") + struct.pack("<ffIff", 1000.0, 0.25, 2 if version < 26 else 11, 3.5, 0.5)
    block += struct.pack("<f", 1.25) if version >= 27 else b""
    block += struct.pack("<f", 0.75) if version >= 28 else b""
    block += struct.pack("<ffffIII", -0.78539819, 0.0035, 1.0, -1.0, 4, 1, 0)
    block += local_reference(1)
    count = HOSTILE_COUNT if bad == "count" else len(target_refs)
    return block + struct.pack("<I", count) + b"".join(local_reference(i) for i in target_refs)


def anim_resource_record(resource_name, version, strategy="7dof", chain_version=8, bad="", hair=False):
    targets = [2, 3, 2] if bad == "twotargets" else [2, 3]
    ik_refs = [7, 7] if bad == "twoiktargets" else [7, 8]
    face_channels = [4] if bad == "twochannels" else [6]
    if hair:
        face_channels.append(9)
    objects = [
        (ANIM_RESOURCE[1], anim_resource_block(resource_name, version, targets, bad)),
        (EVENT_CHANNEL[1], header(*EVENT_CHANNEL) + event_list_block(EVENT_KEYS)),
        (ANIM_TARGET[1], anim_target_block("Bones", 1, [4], [5])),
        (ANIM_TARGET[1], anim_target_block("Face", 7, face_channels, [])),
        (0x5D35D710, cubic_block(3)),
        (IK_CHAIN[1], ik_chain_block(chain_version, strategy, ik_refs, bad)),
        (0x5B1AA574, frames_block()),
        (IK_TARGET[1], ik_target_block(*IK_TARGETS[0])),
        (IK_TARGET[1], ik_target_block(*IK_TARGETS[1])),
    ]
    if hair:
        objects.append((HAIR[1], hair_block(2)))
    return tree_record(objects)


ANIM_SCENE = ("cAnimScene", 0x499743E5)
SCENE_ENTRIES = [(10.0, "a_idle", "obj1", "par", "bone", "other"), (50.0, "a_wave", "obj2", "", "", "")]


def anim_scene_record(resource_name, version, bad=""):
    block = header(ANIM_SCENE[0], ANIM_SCENE[1], version) + header("cSGResource", 0, 2) + string(resource_name)
    block += struct.pack("<I", HOSTILE_COUNT if bad == "count" else len(SCENE_ENTRIES))
    for ticks, anim, obj, parent, bone, other in SCENE_ENTRIES:
        block += struct.pack("<f", ticks) + string(anim) + string(obj)
        block += string(parent) + string(bone) if version >= 2 else b""
        block += string(other) if version >= 3 else b""
    block += string("scene") if version >= 4 else b""
    return graph_record(ANIM_SCENE[1], block)


CINEMATIC = ("cCinematicScene", 0x4D51F042)
ACTORS = [("Bob", True, "bob_sg", 5, True, False, "model", "anims"), ("Ann", False, "", 0, False, True, "", "")]


def cinematic_record(resource_name, version, bad=""):
    block = header(CINEMATIC[0], CINEMATIC[1], version) + header("cSGResource", 0, 2) + string(resource_name)
    block += string("cine") + (string("d1") + string("d2") if version == 3 else b"")
    block += struct.pack("<I", HOSTILE_COUNT if bad == "count" else len(ACTORS))
    for name, required, sg_name, groups, auto_create, auto_origin, model, anims in ACTORS:
        block += string(name) + struct.pack("<B", required)
        if version >= 3:
            block += string(sg_name) + struct.pack("<IBB", groups, auto_create, auto_origin)
            block += string(model) + string(anims)
    block += struct.pack("<I", 7) + (struct.pack("<I", 3) if version >= 2 else b"")
    return graph_record(CINEMATIC[1], block)


VIEWER = ("cViewer", 0xBCA76DDC)
VIEWER_NODE = ("cViewerRefNode", 0xDCA76DBB)


def viewer_materials(names):
    out = struct.pack("<I", len(names))
    for name in names:
        out += b"\x00" if name is None else b"\x01" + string(name)
    return out


def viewer_block(resource_name, version):
    block = header(VIEWER[0], VIEWER[1], version) + resource_part(resource_name) + node_part([], "")
    if version < 17:
        block += struct.pack("<I5fI", 7, 1.5, 2.5, 3.5, 4.5, 5.5, 9)
    block += viewer_materials(["mirror", None, "glass"])
    block += struct.pack("<16f", 0.1, 0.2, 0.5, 0.6, 0, 0, 1, 1, 2, 50, 0.8, 0.75, 0.1, 0.9, 0.05, -0.05)
    return block + b"\x01" + struct.pack("<4f", -2, 2, -1, 1)


def viewer_ref_part(name, translation):
    fields = b"\x00\x00" + struct.pack("<BI", 2, 0) + struct.pack("<I4ffI", 3, 0, 0, 0, 0, 1, 0)
    return header("cViewerRefNodeBase", 0, 5) + renderable_part(name, translation) + fields


def viewer_node_record(resource_name, version, projection_type):
    block = header(VIEWER_NODE[0], VIEWER_NODE[1], version) + viewer_ref_part("Eye", (1.0, 2.0, 3.0))
    block += struct.pack("<I", 1)
    objects = []
    if version >= 12:
        block += struct.pack("<I", projection_type) + (b"\x01" if version >= 14 else b"")
        block += struct.pack("<20f", 0, 0, 1, 1, 0, 0, 1, 1, 1, 100, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0)
        block += struct.pack("<7f", 0, 0, 0, 1, 0, -5, 0)
        if version == 12 or projection_type == 2:
            block += struct.pack("<16f", *range(1, 17))
        block += viewer_materials(["glass", None])
    else:
        block += local_reference(2)
        if version == 10:
            block += struct.pack("<9f", 1, 0, 0, 0, 1, 0, 0, 0, 1)
        elif version == 11:
            block += struct.pack("<4f", 0, 0, 0, 1)
        if version >= 10:
            block += struct.pack("<3f", 0, -5, 0)
        objects = [(VIEWER[1], viewer_block("", 17))]
    root = collection_block(resource_name, [1], 0)
    return tree_record([(RESOURCE_NODE[1], root), (VIEWER_NODE[1], block)] + objects)


def recursive_node_record(resource_name):
    block = header("cViewerRefNodeRecursive", 0x0C152B8E, 1) + viewer_ref_part("Mirror", (1.0, 2.0, 3.0))
    block += viewer_materials(["mirror", None, "glass"])
    root = collection_block(resource_name, [1], 0)
    return tree_record([(RESOURCE_NODE[1], root), (0x0C152B8E, block)])


def options(arguments):
    return dict(a.split("=", 1) for a in arguments if "=" in a)



if __name__ == "__main__" and sys.argv[1] == "txmt":
    arguments = [a for a in sys.argv[6:] if not a.startswith("bad=")]
    bad = next((a[4:] for a in sys.argv[6:] if a.startswith("bad=")), "")
    block = txmt_block(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5], arguments, bad)
    sys.stdout.write(graph_record(TXMT_TAG, block).hex())
elif __name__ == "__main__" and sys.argv[1] == "light":
    kind = sys.argv[2]
    sys.stdout.write(graph_record(LIGHTS[kind][1], light_block(kind, sys.argv[3], sys.argv[4:])).hex())
elif __name__ == "__main__" and sys.argv[1] == "view":
    sys.stdout.write(graph_record(VIEWER[1], viewer_block(sys.argv[2], int(sys.argv[3]))).hex())
elif __name__ == "__main__" and sys.argv[1] == "viewernode":
    sys.stdout.write(viewer_node_record(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])).hex())
elif __name__ == "__main__" and sys.argv[1] == "recursivenode":
    sys.stdout.write(recursive_node_record(sys.argv[2]).hex())
elif __name__ == "__main__" and sys.argv[1] == "lightnode":
    record = light_node_record(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5] == "1", sys.argv[6:])
    sys.stdout.write(record.hex())
elif __name__ == "__main__" and sys.argv[1] == "cres":
    record = collection_record(sys.argv[2], int(sys.argv[3]), int(sys.argv[4], 0), sys.argv[5:])
    sys.stdout.write(record.hex())
elif __name__ == "__main__" and sys.argv[1] == "cresinstance":
    dependency = (int(sys.argv[3], 0), int(sys.argv[4], 0), int(sys.argv[5], 0), RESOURCE_NODE[1])
    root = collection_block(sys.argv[2], [1], 0)
    instance = instance_block("Inst", 0, int(sys.argv[6], 0))
    sys.stdout.write(tree_record([(RESOURCE_NODE[1], root), (RESOURCE_NODE[1], instance)], [dependency]).hex())
elif __name__ == "__main__" and sys.argv[1] == "instanceblock":
    sys.stdout.write(instance_block(sys.argv[2], int(sys.argv[3]), int(sys.argv[4], 0)).hex())
elif __name__ == "__main__" and sys.argv[1] == "crestree":
    sys.stdout.write(shaped_record(sys.argv[2], sys.argv[3]).hex())
elif __name__ == "__main__" and sys.argv[1] == "node":
    sys.stdout.write(sample_node_record(sys.argv[2], sys.argv[3], sys.argv[4:] == ["reversed"]).hex())
elif __name__ == "__main__" and sys.argv[1] == "tagnode":
    record = node_resource_record(sys.argv[2], "", [(TAG, tag_block(sys.argv[3]))], int(sys.argv[4]))
    sys.stdout.write(record.hex())
elif __name__ == "__main__" and sys.argv[1] == "bonenode":
    block = bone_data_block((1, 2, 0), 2.0, (0.0, 0.0, 0.0, 1.0), int(sys.argv[3]))
    sys.stdout.write(node_resource_record(sys.argv[2], "Bone", [(BONE_DATA, block)]).hex())
elif __name__ == "__main__" and sys.argv[1] == "deepnode":
    # Built flat: a recursive encoding would pass Python's own recursion limit.
    depth = int(sys.argv[3])
    nested = data_node("List", "l", [])[:-4] + struct.pack("<I", 1)
    root = nested * depth + data_node("Bool", "b", True)
    block = extension_block(DATA_LIST, root)
    sys.stdout.write(node_resource_record(sys.argv[2], "Deep", [(DATA_LIST, block)]).hex())
elif __name__ == "__main__" and sys.argv[1] == "shpe":
    pairs = [tuple(o.split("=", 1)) for o in sys.argv[4:]]
    sys.stdout.write(shape_record(sys.argv[2], int(sys.argv[3]), pairs).hex())
elif __name__ == "__main__" and sys.argv[1] == "shaperef":
    record = shape_ref_record(sys.argv[2], int(sys.argv[3]), sys.argv[4], int(sys.argv[5]), int(sys.argv[6]))
    sys.stdout.write(record.hex())
elif __name__ == "__main__" and sys.argv[1] == "skincres":
    sys.stdout.write(skin_record(sys.argv[2], int(sys.argv[3], 0), sys.argv[4]).hex())
elif __name__ == "__main__" and sys.argv[1] == "gmdc" and "face" in sys.argv[4:]:
    print(graph_record(GMDC_TAG, face_gmdc_block(sys.argv[2], int(sys.argv[3]))).hex())
elif __name__ == "__main__" and sys.argv[1] == "gmdc":
    options = sys.argv[4:]
    bad = next((o[4:] for o in options if o.startswith("bad=")), "")
    print(graph_record(GMDC_TAG, gmdc_block(sys.argv[2], int(sys.argv[3]), "nobones" in options, bad)).hex())
elif __name__ == "__main__" and sys.argv[1] == "anim":
    bad = next((o[4:] for o in sys.argv[4:] if o.startswith("bad=")), "")
    sys.stdout.write(anim_record(sys.argv[2], sys.argv[3], bad).hex())
elif __name__ == "__main__" and sys.argv[1] == "animres":
    given = options(sys.argv[4:])
    record = anim_resource_record(sys.argv[2], int(sys.argv[3]), given.get("strategy", "7dof"),
                                  int(given.get("chain", "8")), given.get("bad", ""), given.get("hair") == "1")
    sys.stdout.write(record.hex())
elif __name__ == "__main__" and sys.argv[1] == "ansc":
    sys.stdout.write(anim_scene_record(sys.argv[2], int(sys.argv[3]), options(sys.argv[4:]).get("bad", "")).hex())
elif __name__ == "__main__" and sys.argv[1] == "cine":
    sys.stdout.write(cinematic_record(sys.argv[2], int(sys.argv[3]), options(sys.argv[4:]).get("bad", "")).hex())
elif __name__ == "__main__" and sys.argv[1] == "taghash":
    import crcmod

    crc32 = crcmod.mkCrcFun(0x104C11DB7, initCrc=0xFFFFFFFF, rev=False, xorOut=0)
    folded = bytes(c + 32 if 65 <= c <= 90 else c for c in sys.argv[2].encode("utf-8"))
    sys.stdout.write("%08x" % crc32(folded))
elif __name__ == "__main__":
    name, tag, version, resource = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3], 0), sys.argv[4]
    sys.stdout.write(record(name, tag, version, resource, [int(f, 0) for f in sys.argv[5:]]).hex())
