import { version } from '../../package.json';

/** The product version, as package.json declares it. */
export const APP_VERSION: string = version;
