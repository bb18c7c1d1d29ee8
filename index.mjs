// The package root for `import`: the very DeviceManager and Device that
// require('tovarine-ostrevane') gives (index.js), as named exports, and the
// CommonJS module itself as the default export. Importing loads the addon
// (an ES module's names are fixed when it is evaluated); require() defers it.
import root from './index.js';

export const { DeviceManager, Device } = root;
export default root;
