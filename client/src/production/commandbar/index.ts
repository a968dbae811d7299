// The command bar: mounted once inside the frame, opened by any screen through the frame.
export { CommandBarHost } from './CommandBarHost';
export { useCommandData, type CommandData } from './api';
