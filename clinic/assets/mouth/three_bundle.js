// The 3D library as the mouth view loads it: the build bundles this file with esbuild into one
// classic script (three.min.js) that defines the global THREE, holding the library and the
// add-ons the scene uses.
export * from 'three';
export { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
