// tovarine-ostrevane/promises for `import`: the classes of promises.js as
// named exports, the CommonJS module as the default export.
import promises from './promises.js';

export const { DeviceManager, Device } = promises;
export default promises;
