export * from './enums';
export * from './types';
export * from './derived';
export * from './richText';
export * from './queries';
