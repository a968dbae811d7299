import { installOverlays } from './overlays';

installOverlays(window);
