// The typings of promises.mjs: those of promises.js, named, and the whole module as the default export.
export * from './promises.js';
import * as root from './promises.js';
export default root;
