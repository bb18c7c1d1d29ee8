// The typings of signature.mjs: those of signature.js, named, and the whole module as the default export.
export * from './signature.js';
import * as root from './signature.js';
export default root;
