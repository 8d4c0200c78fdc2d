// The 3D mouth of the dental chart, drawn with THREE (three.min.js, loaded before this file).
//
// HalvoraDental3D.mount(stage, { onPick, labels }) builds the scene in the stage element and
// returns the scene object:
//   update(model)  draws the model: { view, selected, teeth, ortho } (the chart's model);
//   setAfter(on)   true shows the mouth after the planned treatment, false as it is now;
//   setJaw(jaw)    "both", "upper" or "lower";
//   begin(model, after, jaw)  starts showing a patient: the model with these choices, drawn at
//                  once from the jaw's own camera place (no flight);
//   clear()        back to the scene as mounted: no patient's colours, marks or selection, the
//                  mouth now, both jaws;
//   state()        what is shown: { webgl, after, jaw, view, selected, looks (the teeth the
//                  model gives a look), frames drawn since the last begin, whether the camera
//                  is still moving, and where the scene's start went: timing, in ms, of the
//                  page's scripts until the mount, the mount, the first two pictures drawn };
//   webgl          false when this computer cannot draw 3D (the calls then only keep state).
// onPick(tooth) is called with the FDI number of a tooth clicked in the scene. The wheel is
// left to the page around the view; Ctrl+wheel zooms.
(function () {
  'use strict';

  var ENAMEL = 0xf3eee2;
  var ROOT = 0xe9dcc0;
  var GUM = 0xe7a3a6;
  var PLANNED = 0x1e54e6;
  var HOVER = 0x1e54e6;
  var FACES = ['M', 'O', 'D', 'B', 'L'];

  // Mesiodistal widths of each tooth, by position from the midline (1 = central incisor).
  var WIDTHS = {
    upper: [8.6, 6.6, 7.6, 7.0, 6.6, 10.2, 9.4, 8.6],
    lower: [5.4, 5.9, 6.9, 7.0, 7.1, 11.0, 10.4, 9.8],
    upperPrimary: [6.5, 5.2, 7.0, 7.0, 8.8],
    lowerPrimary: [4.2, 4.6, 5.8, 7.6, 9.8]
  };

  var ROWS = {
    permanent: [18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
                48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38],
    primary: [55, 54, 53, 52, 51, 61, 62, 63, 64, 65, 85, 84, 83, 82, 81, 71, 72, 73, 74, 75]
  };
  ROWS.mixed = ROWS.permanent.concat(ROWS.primary);

  function webglAvailable() {
    try {
      var probe = document.createElement('canvas');
      return !!(window.WebGLRenderingContext &&
                (probe.getContext('webgl2') || probe.getContext('webgl')));
    } catch (e) {
      return false;
    }
  }

  function quadrantOf(tooth) { return Math.floor(tooth / 10); }
  function positionOf(tooth) { return tooth % 10; }
  function isUpper(tooth) { var q = quadrantOf(tooth); return q === 1 || q === 2 || q === 5 || q === 6; }
  function isPrimary(tooth) { return quadrantOf(tooth) >= 5; }
  // The patient's right side is on the viewer's left.
  function sideOf(tooth) { var q = quadrantOf(tooth); return (q === 1 || q === 4 || q === 5 || q === 8) ? -1 : 1; }

  // Crown proportions of a tooth: [height, buccolingual depth as a share of width, kind].
  function crownOf(tooth) {
    var p = positionOf(tooth);
    if (isPrimary(tooth)) {
      if (p <= 2) return { height: 6.0, depth: 0.85, incisal: true };
      if (p === 3) return { height: 6.8, depth: 0.95, incisal: true };
      return { height: 5.4, depth: 1.0, incisal: false };
    }
    if (p <= 2) return { height: 9.5, depth: isUpper(tooth) ? 0.8 : 1.05, incisal: true };
    if (p === 3) return { height: 10.0, depth: 1.0, incisal: true };
    if (p <= 5) return { height: 8.0, depth: 1.25, incisal: false };
    return { height: 7.0, depth: 1.05, incisal: false };
  }

  function widthOf(tooth) {
    var list = WIDTHS[(isUpper(tooth) ? 'upper' : 'lower') + (isPrimary(tooth) ? 'Primary' : '')];
    return list[positionOf(tooth) - 1] || 7;
  }

  // Where each tooth stands: its centre on the arch, the direction toward the back of the
  // mouth along the arch (distal) and outward (buccal). Teeth follow a parabola from the
  // midline, each taking its own width of the arch.
  function archLayout(teeth, primary) {
    var depth = primary ? 0.060 : 0.042;
    var scale = primary ? 0.92 : 1;
    var out = {};
    [-1, 1].forEach(function (side) {
      var mine = teeth.filter(function (t) { return sideOf(t) === side; })
                      .sort(function (a, b) { return positionOf(a) - positionOf(b); });
      var x = 0;
      var walked = 0;
      var step = 0.05;
      var walk = function (length) {
        var target = walked + length;
        while (walked < target) {
          var slope = 2 * depth * x;
          walked += step * Math.sqrt(1 + slope * slope);
          x += step;
        }
      };
      mine.forEach(function (tooth) {
        var w = widthOf(tooth) * scale;
        walk(w / 2);
        // Along the parabola z = -d x^2, away from the midline, and its outward normal.
        var distal = new THREE.Vector3(side, 0, -2 * depth * x).normalize();
        var buccal = new THREE.Vector3(2 * depth * x * side, 0, 1).normalize();
        out[tooth] = { x: side * x, z: -depth * x * x, distal: distal, buccal: buccal, width: w };
        walk(w / 2);
      });
    });
    return out;
  }

  // A crown as a rounded, tapered box whose six sides are groups: the four walls (mesial,
  // distal, buccal, lingual), the occlusal side and the neck. Local axes: x distal, y toward
  // the biting plane, z buccal.
  function crownGeometry(width, height, depthShare, incisal) {
    var d = width * depthShare;
    var g = new THREE.BoxGeometry(2, 2, 2, 4, 4, 4);
    var pos = g.attributes.position;
    var v = new THREE.Vector3();
    for (var i = 0; i < pos.count; i++) {
      v.fromBufferAttribute(pos, i);
      // Round the corners: a superellipsoid through the cube's surface points.
      var p4 = Math.pow(Math.pow(Math.abs(v.x), 4) + Math.pow(Math.abs(v.y), 4) + Math.pow(Math.abs(v.z), 4), 0.25);
      var m = Math.max(Math.abs(v.x), Math.abs(v.y), Math.abs(v.z));
      v.multiplyScalar(m / p4);
      var toNeck = (1 - v.y) / 2; // 0 at the biting side, 1 at the neck
      var sx = 1 - 0.22 * toNeck;
      var sz = incisal ? (0.45 + 0.55 * Math.min(1, toNeck * 1.6)) * (1 - 0.1 * toNeck) : 1 - 0.15 * toNeck;
      var cusp = incisal ? 0 : 0.12 * Math.max(0, v.y) * (Math.cos(v.x * Math.PI) * Math.cos(v.z * Math.PI));
      pos.setXYZ(i, v.x * sx * width / 2, (v.y + cusp) * height / 2, v.z * sz * d / 2);
    }
    g.computeVertexNormals();
    return g;
  }

  // Enamel, roots and gums take a matte material; metal parts a shiny one. Both are cheap to
  // draw on computers that render WebGL in software.
  function material(color) {
    return new THREE.MeshLambertMaterial({ color: color });
  }

  function shiny(color, shininess) {
    return new THREE.MeshPhongMaterial({ color: color, shininess: shininess, specular: 0x666666 });
  }

  function hexColor(text, fallback) {
    if (typeof text === 'string' && /^#[0-9a-fA-F]{6}$/.test(text)) return new THREE.Color(text);
    return new THREE.Color(fallback);
  }

  function looksOf(model) {
    var teeth = model && model.teeth && typeof model.teeth === 'object' ? model.teeth : {};
    return teeth;
  }

  function mount(stage, options) {
    options = options || {};
    var labels = options.labels || {};
    var state = { webgl: false, after: false, jaw: 'both', view: 'permanent', selected: [] };
    var timing = { scripts: performance.now(), mount: 0, draws: [] };
    function emptyModel() { return { view: 'permanent', selected: [], teeth: {}, ortho: null }; }
    var model = emptyModel();

    var scene = {
      webgl: false,
      frames: 0,
      update: function (m) { if (m && typeof m === 'object') { model = m; apply(); } },
      setAfter: function (on) { state.after = on === true; apply(); },
      setJaw: function (jaw) {
        if (jaw === 'both' || jaw === 'upper' || jaw === 'lower') { state.jaw = jaw; applyJaw(true); }
      },
      begin: function (m, after, jaw) {
        state.after = after === true;
        state.jaw = jaw === 'upper' || jaw === 'lower' ? jaw : 'both';
        scene.frames = 0;
        reset();
        applyJaw(false);
        model = m && typeof m === 'object' ? m : emptyModel();
        apply();
      },
      clear: function () {
        state.after = false;
        state.jaw = 'both';
        reset();
        applyJaw(false);
        model = emptyModel();
        apply();
      },
      state: function () {
        return { webgl: state.webgl, after: state.after, jaw: state.jaw, view: state.view,
                 selected: state.selected.slice(), looks: Object.keys(looksOf(model)).map(Number),
                 frames: scene.frames, moving: isMoving(),
                 timing: { scripts: timing.scripts, mount: timing.mount, draws: timing.draws.slice() } };
      }
    };
    var apply = function () {
      state.view = ROWS[model.view] ? model.view : 'permanent';
      state.selected = Array.isArray(model.selected) ? model.selected.filter(function (t) { return typeof t === 'number'; }) : [];
    };
    var applyJaw = function () { };
    var reset = function () { };
    var isMoving = function () { return false; };

    if (!webglAvailable() || typeof THREE === 'undefined') return scene;
    var renderer;
    try {
      renderer = new THREE.WebGLRenderer({ antialias: true, alpha: true });
    } catch (e) {
      return scene;
    }
    state.webgl = true;
    scene.webgl = true;

    renderer.setPixelRatio(window.devicePixelRatio || 1);
    renderer.setClearColor(0x000000, 0);
    renderer.domElement.style.display = 'block';
    stage.appendChild(renderer.domElement);

    var overlay = document.createElement('div');
    overlay.style.cssText = 'position:absolute;left:0;top:0;right:0;bottom:0;pointer-events:none;overflow:hidden';
    stage.appendChild(overlay);

    var world = new THREE.Scene();
    var camera = new THREE.PerspectiveCamera(34, 1, 1, 1000);
    // Soft light all round and a light that goes with the camera, so that whatever side is
    // turned to the user shows its colours as the chart's legend does.
    world.add(new THREE.HemisphereLight(0xffffff, 0xe4dfd6, 1.75));
    world.add(camera);
    var key = new THREE.DirectionalLight(0xffffff, 1.45);
    key.position.set(-0.35, 0.45, 1);
    key.target.position.set(0, 0, -1);
    camera.add(key);
    camera.add(key.target);

    var controls = new THREE.OrbitControls(camera, renderer.domElement);
    controls.enableZoom = false;
    controls.enablePan = false;
    controls.enableDamping = true;
    controls.dampingFactor = 0.12;
    controls.rotateSpeed = 0.7;
    controls.minDistance = 45;
    controls.maxDistance = 260;
    controls.minPolarAngle = 0.05;
    controls.maxPolarAngle = Math.PI - 0.05;

    var mouthGroup = new THREE.Group();
    world.add(mouthGroup);
    var jaws = { upper: new THREE.Group(), lower: new THREE.Group() };
    mouthGroup.add(jaws.upper);
    mouthGroup.add(jaws.lower);

    var teeth = {}; // tooth number -> its parts
    var shapes = {}; // crown shapes of the dentition shown, by size
    var pickables = [];
    var applianceGroups = { upper: new THREE.Group(), lower: new THREE.Group() };
    jaws.upper.add(applianceGroups.upper);
    jaws.lower.add(applianceGroups.lower);
    var shownView = null;
    var dirty = true;
    var hovered = 0;

    // Between the two jaws' biting planes; wider in the mixed dentition, whose milk teeth stand
    // inside the permanent arch and reach into the gap.
    var building = 'permanent';
    function shownGap() { return building === 'mixed' ? 9 : 3.2; }

    // Made once for every tooth of every dentition: unit shapes that each tooth scales to its
    // size, and the materials whose colour never changes (or changes for a whole jaw).
    function shared(thing) {
      thing.userData.shared = true;
      return thing;
    }
    var unit = {
      root: shared(new THREE.CylinderGeometry(0.34, 0.22, 1, 12)),
      frame: shared(new THREE.EdgesGeometry(new THREE.BoxGeometry(1, 1, 1))),
      bracket: shared(new THREE.BoxGeometry(1, 1, 1))
    };
    var rings = {}; // by tooth width: the ring's tube keeps its thickness
    var common = {
      frame: shared(new THREE.LineBasicMaterial({ color: PLANNED })),
      shell: shared(new THREE.MeshPhongMaterial({
        color: 0xa5d8ff, transparent: true, opacity: 0.5, shininess: 80, depthWrite: false })),
      bracket: { upper: shared(shiny(0x9ca3af, 60)), lower: shared(shiny(0x9ca3af, 60)) },
      ghostEdges: shared(new THREE.LineDashedMaterial({ color: 0x94a3b8, dashSize: 0.6, gapSize: 0.5 }))
    };
    // Holds the outline material in the scene from the start, so that its shaders are made
    // with the others while the view is idle rather than when a tooth is first gone.
    var primer = new THREE.LineSegments(unit.frame, common.ghostEdges);
    primer.visible = false;
    world.add(primer);

    function clearGroup(group) {
      for (var i = group.children.length - 1; i >= 0; i--) {
        var child = group.children[i];
        group.remove(child);
        child.traverse(function (o) {
          if (o.geometry && !o.geometry.userData.shared) o.geometry.dispose();
          if (o.material) {
            (Array.isArray(o.material) ? o.material : [o.material]).forEach(function (m) {
              if (!m.userData.shared) m.dispose();
            });
          }
        });
      }
    }

    // Builds the teeth of a dentition: crowns with five coloured faces, roots, gums.
    function build(view) {
      clearGroup(jaws.upper);
      clearGroup(jaws.lower);
      applianceGroups.upper = new THREE.Group();
      applianceGroups.lower = new THREE.Group();
      jaws.upper.add(applianceGroups.upper);
      jaws.lower.add(applianceGroups.lower);
      teeth = {};
      pickables = [];
      var rows = ROWS[view];
      building = view;
      shapes = {};
      var sets = [];
      if (view !== 'primary') sets.push({ primary: false });
      if (view !== 'permanent') sets.push({ primary: true });
      sets.forEach(function (set) {
        ['upper', 'lower'].forEach(function (jaw) {
          var list = rows.filter(function (t) { return isPrimary(t) === set.primary && isUpper(t) === (jaw === 'upper'); });
          var layout = archLayout(list, set.primary);
          var inner = set.primary && view === 'mixed';
          list.forEach(function (tooth) { addTooth(tooth, layout[tooth], jaw, inner); });
          if (!inner) addGum(list, layout, jaw, false);
        });
      });
      shownView = view;
    }

    function addTooth(tooth, place, jaw, inner) {
      var c = crownOf(tooth);
      var upper = jaw === 'upper';
      var occlusal = new THREE.Vector3(0, upper ? -1 : 1, 0);
      var distal = place.distal.clone();
      var buccal = place.buccal.clone();
      var y = new THREE.Vector3().crossVectors(buccal, distal);
      var flip = y.dot(occlusal) < 0;
      // Local axes: x distal, y toward the biting plane, z buccal (mirrored when needed so
      // that y points at the biting plane).
      var xAxis = flip ? distal.clone().negate() : distal.clone();
      var yAxis = occlusal.clone();
      var zAxis = buccal.clone();
      var basis = new THREE.Matrix4().makeBasis(xAxis, yAxis, zAxis);

      var holder = new THREE.Group();
      var shrink = inner ? 0.74 : 1;
      var gap = shownGap();
      var centreY = (gap / 2 + c.height / 2) * (upper ? 1 : -1) + (inner ? (upper ? -3.2 : 3.2) : 0);
      holder.position.set(place.x * shrink, centreY, place.z * shrink + (inner ? -3 : 0) + 30);
      holder.quaternion.setFromRotationMatrix(basis);

      var faceMaterials = [];
      for (var i = 0; i < 6; i++) faceMaterials.push(material(ENAMEL));
      // BoxGeometry sides: +x, -x, +y, -y, +z, -z.
      var sideOf = {};
      var mesialSide = flip ? 0 : 1; // x points distal unless mirrored
      sideOf.M = mesialSide;
      sideOf.D = mesialSide === 0 ? 1 : 0;
      sideOf.O = 2;
      sideOf.B = 4;
      sideOf.L = 5;
      var neck = 3;

      // Teeth of the same kind on both sides share one shape.
      var shapeKey = [place.width.toFixed(2), c.height, c.depth, c.incisal].join('/');
      if (!shapes[shapeKey]) shapes[shapeKey] = crownGeometry(place.width * 0.94, c.height, c.depth, c.incisal);
      var crown = new THREE.Mesh(shapes[shapeKey], faceMaterials);
      crown.userData.tooth = tooth;
      holder.add(crown);

      var rootLength = c.height * 0.7;
      var rootMaterial = material(ROOT);
      var root = new THREE.Mesh(unit.root, rootMaterial);
      root.scale.set(place.width, rootLength, place.width);
      root.position.y = -(c.height / 2 + rootLength / 2) + 0.6;
      holder.add(root);

      var ghost = new THREE.Mesh(crown.geometry, new THREE.MeshBasicMaterial({
        color: 0x94a3b8, transparent: true, opacity: 0.18, depthWrite: false, wireframe: false }));
      ghost.visible = false;
      ghost.userData.tooth = tooth;
      holder.add(ghost);

      var frame = new THREE.LineSegments(unit.frame, common.frame);
      frame.scale.set(place.width * 1.04, c.height * 1.08, place.width * c.depth * 1.1);
      frame.visible = false;
      holder.add(frame);

      var ringKey = place.width.toFixed(2);
      if (!rings[ringKey]) rings[ringKey] = shared(new THREE.TorusGeometry(place.width * 0.5, 0.38, 8, 28));
      var ring = new THREE.Mesh(rings[ringKey], material(0xdc2626));
      ring.rotation.x = Math.PI / 2;
      ring.scale.set(1, c.depth * 0.95, 1);
      ring.position.y = -c.height / 2 + 0.9;
      ring.visible = false;
      holder.add(ring);

      var bracket = new THREE.Mesh(unit.bracket, common.bracket[jaw]);
      bracket.scale.set(Math.min(3.2, place.width * 0.45), 2.6, 1.0);
      bracket.position.set(0, c.height * 0.05, place.width * c.depth / 2 + 0.45);
      bracket.visible = false;
      holder.add(bracket);

      var shell = new THREE.Mesh(crown.geometry, common.shell);
      shell.scale.set(1.08, 1.06, 1.14);
      shell.visible = false;
      holder.add(shell);

      jaws[jaw].add(holder);
      teeth[tooth] = {
        tooth: tooth, jaw: jaw, holder: holder, crown: crown, root: root, ghost: ghost,
        ghostEdges: null, frame: frame, ring: ring, bracket: bracket, shell: shell,
        faces: faceMaterials, sides: sideOf, neck: neck, rootMaterial: rootMaterial,
        height: c.height
      };
      pickables.push(crown);
      pickables.push(ghost);
    }

    function addGum(list, layout, jaw, inner) {
      var upper = jaw === 'upper';
      var shrink = inner ? 0.74 : 1;
      var ordered = list.slice().sort(function (a, b) { return layout[a].x - layout[b].x; });
      if (ordered.length < 2) return;
      var points = ordered.map(function (t) {
        var p = layout[t];
        var h = crownOf(t).height;
        var y = (shownGap() / 2 + h + 2.2) * (upper ? 1 : -1);
        return new THREE.Vector3(p.x * shrink, y, p.z * shrink + 30);
      });
      var curve = new THREE.CatmullRomCurve3(points);
      var tube = new THREE.Mesh(new THREE.TubeGeometry(curve, 96, inner ? 2.6 : 4.2, 16, false),
        material(GUM));
      tube.scale.set(1, 1, 1);
      tube.renderOrder = -1;
      jaws[jaw].add(tube);
    }

    function lookFor(tooth) {
      var looks = looksOf(model);
      var look = looks[String(tooth)];
      if (!look || typeof look !== 'object') return {};
      if (state.after && look.p === true && look.a && typeof look.a === 'object') return look.a;
      return look;
    }

    function paintTooth(part) {
      var tooth = part.tooth;
      var look = lookFor(tooth);
      var raw = looksOf(model)[String(tooth)];
      var planned = !state.after && !!raw && raw.p === true;
      var gone = look.g === true;
      var body = typeof look.b === 'string' ? hexColor(look.b, ENAMEL) : null;
      var faces = look.s && typeof look.s === 'object' ? look.s : {};
      for (var i = 0; i < 6; i++) part.faces[i].color.set(body || new THREE.Color(ENAMEL));
      FACES.forEach(function (letter) {
        if (typeof faces[letter] === 'string') part.faces[part.sides[letter]].color.copy(hexColor(faces[letter], ENAMEL));
      });
      var selected = state.selected.indexOf(tooth) >= 0;
      var lit = selected || hovered === tooth;
      for (var j = 0; j < 6; j++) {
        part.faces[j].emissive.set(lit ? HOVER : 0x000000);
        part.faces[j].emissiveIntensity = selected ? 0.2 : (lit ? 0.1 : 0);
      }
      part.crown.visible = !gone;
      part.root.visible = !gone;
      part.ghost.visible = gone;
      if (gone && !part.ghostEdges) {
        // The outline of a gone tooth, made the first time one is gone.
        part.ghostEdges = new THREE.LineSegments(new THREE.EdgesGeometry(part.crown.geometry, 35),
          common.ghostEdges);
        part.ghostEdges.computeLineDistances();
        part.holder.add(part.ghostEdges);
      }
      if (part.ghostEdges) part.ghostEdges.visible = gone;
      part.ghost.material.color.set(selected ? HOVER : 0x94a3b8);
      part.ghost.material.opacity = selected ? 0.35 : 0.18;
      part.frame.visible = planned === true;
      part.ring.visible = typeof look.d === 'string';
      if (part.ring.visible) part.ring.material.color.copy(hexColor(look.d, 0xdc2626));
      if (body && !gone) part.rootMaterial.color.set(ROOT);
    }

    function applyOrtho() {
      var ortho = model && model.ortho && typeof model.ortho === 'object' ? model.ortho : {};
      var jawsOf = (state.after ? ortho.after : ortho.now) || {};
      ['upper', 'lower'].forEach(function (jaw) {
        var kind = typeof jawsOf[jaw] === 'string' ? jawsOf[jaw] : null;
        var group = applianceGroups[jaw];
        clearGroup(group);
        var list = Object.keys(teeth).map(Number).filter(function (t) {
          return teeth[t].jaw === jaw && !isPrimaryInMixed(t);
        });
        list.forEach(function (t) {
          var part = teeth[t];
          var gone = lookFor(t).g === true;
          var braces = kind === 'metal' || kind === 'ceramic';
          part.bracket.visible = braces && !gone;
          if (braces) {
            part.bracket.material.color.set(kind === 'metal' ? 0x9ca3af : 0xf1f5f9);
            part.bracket.material.shininess = kind === 'metal' ? 60 : 15;
          }
          part.shell.visible = kind === 'aligner' && !gone;
        });
        if (kind === 'metal' || kind === 'ceramic' || kind === 'retainer') {
          var points = [];
          var ordered = list.filter(function (t) {
            return kind !== 'retainer' || positionOf(t) <= 3;
          }).sort(function (a, b) {
            return wirePoint(teeth[a], kind).x - wirePoint(teeth[b], kind).x;
          });
          ordered.forEach(function (t) { points.push(wirePoint(teeth[t], kind)); });
          if (points.length >= 2) {
            var wire = new THREE.Mesh(new THREE.TubeGeometry(new THREE.CatmullRomCurve3(points), 120, 0.32, 8, false),
              shiny(kind === 'ceramic' ? 0xcbd5e1 : 0x94a3b8, 80));
            group.add(wire);
          }
        }
      });
    }

    function isPrimaryInMixed(t) { return shownView === 'mixed' && isPrimary(t); }

    // Where the wire passes a tooth: over its bracket on the cheek side, or on the tongue
    // side near the neck for a retainer.
    function wirePoint(part, kind) {
      part.holder.updateMatrixWorld(true);
      var local = part.bracket.position.clone();
      if (kind === 'retainer') local.set(0, -part.height * 0.2, -(part.bracket.position.z - 0.2));
      else local.z += 0.6;
      var p = local.applyMatrix4(part.holder.matrix);
      return p;
    }

    // Tags over the selected and hovered teeth, labels for the patient's sides.
    var tags = {};
    var sides = [];
    function makeLabel(className, text) {
      var el = document.createElement('div');
      el.className = className;
      el.textContent = text;
      overlay.appendChild(el);
      return el;
    }
    if (typeof labels.right === 'string') sides.push({ el: makeLabel('d3-side', labels.right), at: new THREE.Vector3(-46, 0, 4) });
    if (typeof labels.left === 'string') sides.push({ el: makeLabel('d3-side', labels.left), at: new THREE.Vector3(46, 0, 4) });

    function placeLabels() {
      var w = stage.clientWidth, h = stage.clientHeight;
      var v = new THREE.Vector3();
      sides.forEach(function (s) {
        v.copy(s.at).project(camera);
        var r = s.el.getBoundingClientRect();
        // Centred on its point, but kept inside a narrow stage.
        var x = Math.min(w - r.width - 6, Math.max(6, (v.x + 1) / 2 * w - r.width / 2));
        s.el.style.transform = 'translate(' + Math.round(x) + 'px,' +
          Math.round((1 - v.y) / 2 * h - r.height / 2) + 'px)';
        s.el.style.visibility = v.z < 1 ? 'visible' : 'hidden';
      });
      var wanted = state.selected.slice();
      if (hovered && wanted.indexOf(hovered) < 0) wanted.push(hovered);
      Object.keys(tags).forEach(function (k) {
        if (wanted.indexOf(Number(k)) < 0 || !teeth[k]) tags[k].style.display = 'none';
      });
      wanted.forEach(function (t) {
        var part = teeth[t];
        if (!part) return;
        if (!tags[t]) tags[t] = makeLabel('d3-tag', String(t));
        var el = tags[t];
        if (!part.holder.parent || !jawVisible(part.jaw)) { el.style.display = 'none'; return; }
        el.style.display = '';
        part.holder.updateMatrixWorld(true);
        // Just above the crown on the screen: over its neck or its biting edge, whichever
        // lies higher in the current view.
        v.set(0, -part.height * 0.55, 0).applyMatrix4(part.holder.matrixWorld);
        var a = v.clone().project(camera);
        v.set(0, part.height * 0.55, 0).applyMatrix4(part.holder.matrixWorld);
        var b = v.clone().project(camera);
        var top = a.y > b.y ? a : b;
        var r = el.getBoundingClientRect();
        el.style.transform = 'translate(' + Math.round((top.x + 1) / 2 * w - r.width / 2) + 'px,' +
          Math.round((1 - top.y) / 2 * h - r.height - 4) + 'px)';
      });
    }

    function jawVisible(jaw) { return state.jaw === 'both' || state.jaw === jaw; }

    // Camera places for each jaw choice: the front of the mouth, or the jaw's biting surface.
    var homes = {
      both: { position: new THREE.Vector3(0, 10, 116), target: new THREE.Vector3(0, 0, 8) },
      upper: { position: new THREE.Vector3(0, -115, 85), target: new THREE.Vector3(0, 6, 8) },
      lower: { position: new THREE.Vector3(0, 115, 85), target: new THREE.Vector3(0, -6, 8) }
    };
    var flight = null;

    applyJaw = function (animate) {
      jaws.upper.visible = jawVisible('upper');
      jaws.lower.visible = jawVisible('lower');
      var home = homes[state.jaw];
      if (animate) {
        flight = { from: camera.position.clone(), fromTarget: controls.target.clone(),
                   to: home.position.clone(), toTarget: home.target.clone(), start: performance.now() };
      } else {
        camera.position.copy(home.position);
        controls.target.copy(home.target);
        controls.update();
      }
      redraw();
    };

    // Back to the scene as mounted: nothing under the pointer, no tags.
    reset = function () {
      flight = null;
      down = null;
      hovered = 0;
      renderer.domElement.style.cursor = '';
      Object.keys(tags).forEach(function (k) { tags[k].style.display = 'none'; });
    };

    function paint() {
      state.view = ROWS[model.view] ? model.view : 'permanent';
      state.selected = Array.isArray(model.selected)
        ? model.selected.filter(function (t) { return typeof t === 'number'; })
        : [];
      if (shownView !== state.view) build(state.view);
      Object.keys(teeth).forEach(function (t) { paintTooth(teeth[t]); });
      applyOrtho();
    }

    // Drawn now rather than at the next animation frame: the new picture is there when the
    // page next composites.
    apply = function () {
      paint();
      draw();
    };

    // Picking: a click (not a drag) on a tooth reports its number.
    var raycaster = new THREE.Raycaster();
    var pointer = new THREE.Vector2();
    var down = null;
    function toothAt(event) {
      var rect = renderer.domElement.getBoundingClientRect();
      pointer.set((event.clientX - rect.left) / rect.width * 2 - 1, -((event.clientY - rect.top) / rect.height) * 2 + 1);
      raycaster.setFromCamera(pointer, camera);
      var candidates = pickables.filter(function (m) { return m.visible && jawVisible(teeth[m.userData.tooth].jaw); });
      var hits = raycaster.intersectObjects(candidates, false);
      return hits.length ? hits[0].object.userData.tooth : 0;
    }
    renderer.domElement.addEventListener('pointerdown', function (event) {
      down = { x: event.clientX, y: event.clientY };
    });
    renderer.domElement.addEventListener('pointerup', function (event) {
      if (!down) return;
      var moved = Math.abs(event.clientX - down.x) + Math.abs(event.clientY - down.y);
      down = null;
      if (moved > 5 || event.button !== 0) return;
      var tooth = toothAt(event);
      if (tooth && typeof options.onPick === 'function') options.onPick(tooth);
    });
    renderer.domElement.addEventListener('pointermove', function (event) {
      if (down) return;
      var tooth = toothAt(event);
      if (tooth !== hovered) {
        var was = hovered;
        hovered = tooth;
        if (teeth[was]) paintTooth(teeth[was]);
        if (teeth[tooth]) paintTooth(teeth[tooth]);
        renderer.domElement.style.cursor = tooth ? 'pointer' : '';
        redraw();
      }
    });
    renderer.domElement.addEventListener('pointerleave', function () {
      if (!hovered) return;
      var was = hovered;
      hovered = 0;
      if (teeth[was]) paintTooth(teeth[was]);
      redraw();
    });
    // The wheel belongs to the page around the view; Ctrl+wheel zooms.
    renderer.domElement.addEventListener('wheel', function (event) {
      if (!event.ctrlKey) return;
      event.preventDefault();
      var offset = camera.position.clone().sub(controls.target);
      var distance = offset.length() * Math.pow(1.0015, event.deltaY);
      distance = Math.min(controls.maxDistance, Math.max(controls.minDistance, distance));
      camera.position.copy(controls.target).add(offset.setLength(distance));
      flight = null;
      controls.update();
      redraw();
    }, { passive: false });
    controls.addEventListener('change', redraw);

    function resize() {
      var w = Math.max(1, stage.clientWidth), h = Math.max(1, stage.clientHeight);
      renderer.setSize(w, h, true);
      camera.aspect = w / h;
      // Keep the whole arch in view on narrow stages.
      camera.fov = w / h < 1.3 ? 44 : 34;
      camera.updateProjectionMatrix();
      sized = { w: w, h: h };
      redraw();
    }
    window.addEventListener('resize', resize);

    // Frames are asked for only while there is something to draw or the camera moves: a
    // scene at rest costs nothing.
    var asked = false;
    function ask() {
      if (!asked) {
        asked = true;
        requestAnimationFrame(frame);
      }
    }
    function redraw() {
      dirty = true;
      ask();
    }

    function draw() {
      if (stage.clientWidth !== sized.w || stage.clientHeight !== sized.h) resize();
      dirty = false;
      var started = timing.draws.length < 2 ? performance.now() : 0;
      renderer.render(world, camera);
      placeLabels();
      scene.frames++;
      if (started) timing.draws.push(performance.now() - started);
      if (!precompiled) {
        // The shaders of what the first picture did not show (outlines, appliances, marks)
        // are made once that picture is out, rather than when they first show.
        precompiled = true;
        requestAnimationFrame(function () {
          setTimeout(function () { renderer.compile(world, camera); }, 0);
        });
      }
    }

    function frame(now) {
      asked = false;
      var moving = false;
      if (flight) {
        var t = Math.min(1, (now - flight.start) / 450);
        var e = t < 0.5 ? 2 * t * t : 1 - Math.pow(-2 * t + 2, 2) / 2;
        camera.position.lerpVectors(flight.from, flight.to, e);
        controls.target.lerpVectors(flight.fromTarget, flight.toTarget, e);
        if (t >= 1) flight = null;
        dirty = true;
        moving = flight !== null;
      }
      // True while the camera still moves (the damping after a drag).
      if (controls.update()) moving = dirty = true;
      if (dirty) draw();
      if (moving) ask();
    }

    isMoving = function () { return flight !== null || dirty; };
    var sized = { w: 0, h: 0 };
    var precompiled = false;
    scene.frames = 0;
    build(state.view);
    resize();
    applyJaw(false);
    // The first picture waits for the first animation frame, which comes once the view shows.
    paint();
    redraw();
    timing.mount = performance.now() - timing.scripts;
    return scene;
  }

  window.HalvoraDental3D = { mount: mount };
})();
