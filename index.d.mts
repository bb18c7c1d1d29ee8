// The typings of index.mjs: those of index.js, named, and the whole module as the default export.
export * from './index.js';
import * as root from './index.js';
export default root;
